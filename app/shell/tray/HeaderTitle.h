#pragma once

#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace ravlo::shell {


// The tray panel's one-word title: 17-point semibold, tracking −0.2, in Palette::ink, plain
// text. A new title replaces the old one with a blur-fade (BlurFadeTransition): the old one
// leaves while the new one arrives in its place, both drawn over each other meanwhile. The
// widget is as large as the title being shown. GUI thread only.
class HeaderTitle : public QWidget {
    Q_OBJECT
public:
    explicit HeaderTitle(const QString &text, QWidget *parent = nullptr);

    QString text() const { return text_; }
    // Shows `text`, with the transition when `animated`; the same text changes nothing.
    void setText(const QString &text, bool animated = true);
    // Whether a title is still leaving.
    bool isChanging() const;

    static QFont font();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *makeText(const QString &text, bool shown);

    QString text_;
    QPointer<QWidget> current_;
};

} // namespace ravlo::shell
