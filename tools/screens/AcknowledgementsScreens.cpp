// The acknowledgements sheet in each of its phases: loading (the blank body under the header),
// ready with the credits (groups, entries with and without "by" and "changes", the footnote,
// and the "Full licences" button beside "Done"), and unwritten (a build without the document,
// and without the notices file, so "Done" stands alone).
#include "Screens.h"

#include <launcher/fake/FakeLauncher.h>
#include <shell/acknowledgements/AcknowledgementsSource.h>
#include <shell/acknowledgements/AcknowledgementsView.h>

#include <QCoreApplication>

namespace {

using ravlo::shell::AcknowledgementsSource;
using ravlo::shell::AcknowledgementsView;

constexpr char kCredits[] = R"({"groups":[
  {"title":"Models","entries":[
    {"name":"Silero VAD v5","license":"MIT","by":"Silero Team",
     "changes":"Converted to the ONNX Runtime format at build time"},
    {"name":"CMU Sphinx US English acoustic model","license":"BSD-2-Clause","by":"Carnegie Mellon University"}]},
  {"title":"Software","entries":[
    {"name":"ONNX Runtime","license":"MIT","by":"Microsoft Corporation"},
    {"name":"Qt 6","license":"LGPL-3.0-only","by":"The Qt Company"},
    {"name":"Hunspell","license":"MPL-1.1 / GPL-2.0 / LGPL-2.1","by":"László Németh"},
    {"name":"SQLite","license":"Public domain"}]},
  {"title":"Fonts and symbols","entries":[{"name":"Inter","license":"OFL-1.1","by":"Rasmus Andersson"}]}],
  "footnote":"Each library is used as its licence allows. The full licence texts are in Licenses.txt beside this document."})";

// A document in memory; a held one never finishes its read, so its sheet stays loading.
class MemoryReader final : public ravlo::shell::DocumentReader {
public:
    explicit MemoryReader(std::optional<QByteArray> bytes) : bytes_(std::move(bytes)) {}
    std::optional<QByteArray> read() override { return bytes_; }

private:
    std::optional<QByteArray> bytes_;
};

ravlo::FakeLauncher &launcher()
{
    static auto *made = new ravlo::FakeLauncher; // made after the application, kept for the run
    return *made;
}

// An existing file (this tool's own) stands for the notices, so that "Full licences" shows.
QString noticesPath()
{
    return QCoreApplication::applicationFilePath();
}

AcknowledgementsSource &source(std::optional<QByteArray> bytes, QString notices)
{
    // Kept for the run: a sheet never outlives its source.
    return *new AcknowledgementsSource(std::make_unique<MemoryReader>(std::move(bytes)), std::move(notices));
}

std::unique_ptr<QWidget> settled(AcknowledgementsSource &from)
{
    auto sheet = std::make_unique<AcknowledgementsView>(from, launcher());
    sheet->show();
    ravlo::screens::waitFor([&] { return sheet->phase() != AcknowledgementsView::Phase::loading; });
    return sheet;
}

} // namespace

RAVLO_SCREENS(acknowledgementsScreens)
{
    book.add(ravlo::screens::Shot{QStringLiteral("acknowledgements"), QStringLiteral("loading"),
                                  [](ravlo::screens::Stage &) -> std::unique_ptr<QWidget> {
                                      static auto &from = source(QByteArray(kCredits), noticesPath());
                                      return std::make_unique<AcknowledgementsView>(from, launcher());
                                  },
                                  true, 0});
    book.add(ravlo::screens::Shot{QStringLiteral("acknowledgements"), QStringLiteral("ready"),
                                  [](ravlo::screens::Stage &) {
                                      static auto &from = source(QByteArray(kCredits), noticesPath());
                                      return settled(from);
                                  },
                                  true, 0});
    book.add(ravlo::screens::Shot{QStringLiteral("acknowledgements"), QStringLiteral("unwritten"),
                                  [](ravlo::screens::Stage &) {
                                      static auto &from = source(std::nullopt, QString());
                                      return settled(from);
                                  },
                                  true, 0});
}
