#pragma once

#include "Acknowledgements.h"

#include <QDialog>

#include <optional>

class QVBoxLayout;

namespace ravlo {
class Launcher;
}

namespace ravlo::ui {
class CapsuleButton;
}

namespace ravlo::shell {

class AcknowledgementsSource;

// The acknowledgements sheet: a window-modal dialog of 520 × 540 over its parent window with a
// header row (the title "Acknowledgements", the button "Full licences" when the source has the
// notices file, and "Done", bound to Return), a divider, and the body of its phase.
//
// A sheet starts in `loading` (an empty area). The first time it is shown it awaits the
// source's one read and moves once to `ready` (the credits, one SettingsSection per group, in
// a scroll area) or to `unwritten` (a sentence saying the build was made without them). A read
// that ends after the sheet is gone changes nothing. "Full licences" asks the launcher to
// open the notices and leaves the sheet open; "Done" closes it. GUI thread only; the source
// and the launcher outlive the sheet.
class AcknowledgementsView : public QDialog {
    Q_OBJECT
public:
    enum class Phase { loading, ready, unwritten };
    Q_ENUM(Phase)

    AcknowledgementsView(AcknowledgementsSource &source, Launcher &launcher, QWidget *parent = nullptr);

    static constexpr QSize kSize{520, 540};
    static inline const QString kUnwrittenText = QStringLiteral(
        "The acknowledgements are written into the app when it is packaged. This build was made without that step.");

    Phase phase() const { return phase_; }
    // The credits shown, while `ready`.
    const std::optional<Acknowledgements> &acknowledgements() const { return acknowledgements_; }

    // The header's buttons; fullLicencesButton() is null without the notices file.
    ui::CapsuleButton *fullLicencesButton() const { return fullLicences_; }
    ui::CapsuleButton *doneButton() const { return done_; }

signals:
    void phaseChanged(Phase phase);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *makeHeader();
    void load();
    void setResult(const std::optional<Acknowledgements> &result);
    void showBody(QWidget *body);
    QWidget *makeUnwritten();
    QWidget *makeReady(const Acknowledgements &acknowledgements);
    void openNotices();

    AcknowledgementsSource &source_;
    Launcher &launcher_;
    Phase phase_ = Phase::loading;
    bool asked_ = false;
    std::optional<Acknowledgements> acknowledgements_;
    ui::CapsuleButton *fullLicences_ = nullptr;
    ui::CapsuleButton *done_ = nullptr;
    QVBoxLayout *stack_ = nullptr;
    QWidget *body_ = nullptr;
};

} // namespace ravlo::shell
