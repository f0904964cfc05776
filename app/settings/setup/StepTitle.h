#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace ravlo::ui {
class BlurFadeTransition;
class TextBlock;
class TextLine;
} // namespace ravlo::ui

namespace ravlo::settings {

// The heading of a setup page: the title (system font 30 semibold, tracking −0.6, ink) and,
// when given, the subtitle 8 below it (15 regular, second ink, as many lines as it needs), both
// at the leading edge of the full width. The title comes in with the blur-fade the first time
// the heading is shown (progress 0 → 1, 6 points and a blur of 6, on Motion::smooth).
class StepTitle : public QWidget {
    Q_OBJECT
public:
    StepTitle(const QString &title, const std::optional<QString> &subtitle, QWidget *parent = nullptr);

    QString title() const;
    std::optional<QString> subtitle() const;
    // The title's entrance.
    ui::BlurFadeTransition &entrance() { return *entrance_; }

    static QFont titleFont();

protected:
    void showEvent(QShowEvent *event) override;

private:
    ui::TextLine *title_;
    ui::TextBlock *subtitle_ = nullptr;
    ui::BlurFadeTransition *entrance_;
    bool entered_ = false;
};

} // namespace ravlo::settings
