#include "ShippedModel.h"

#include <QFile>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace ravlo::ShippedModel {
namespace {

namespace fs = std::filesystem;

const QString kPrefix = QStringLiteral("serve-int");

// The folder of the running executable, or an empty text when it cannot be resolved.
QString executableFolder()
{
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error || executable.empty())
        return QString();
    return QFile::decodeName(executable.parent_path().c_str());
}

fs::path pathOf(const QString &folder)
{
    return fs::path(QFile::encodeName(folder).toStdString());
}

// The run of numeric characters (any script) at the start of `text`, as code points.
std::u32string leadingNumericRun(QStringView text)
{
    std::u32string run;
    for (const char32_t c : text.toUcs4()) {
        if (!QChar::isNumber(c))
            break;
        run.push_back(c);
    }
    return run;
}

std::optional<int> asciiDecimal(const std::u32string &run)
{
    std::string digits;
    for (const char32_t c : run) {
        if (c < U'0' || c > U'9')
            return std::nullopt;
        digits.push_back(static_cast<char>(c));
    }
    int value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<int> bitsFromEntryName(const QString &name)
{
    if (!name.startsWith(kPrefix))
        return std::nullopt;
    const std::u32string run = leadingNumericRun(QStringView(name).mid(kPrefix.size()));
    if (run.empty())
        return std::nullopt;
    return asciiDecimal(run);
}

std::optional<int> bitsIn(const QString &bundleFolder)
{
    if (bundleFolder.isEmpty())
        return std::nullopt;
    std::error_code error;
    for (fs::directory_iterator it(pathOf(bundleFolder) / "models", error), end; !error && it != end;
         it.increment(error)) {
        const QString name = QFile::decodeName(it->path().filename().c_str());
        if (const std::optional<int> bits = bitsFromEntryName(name))
            return bits;
    }
    return std::nullopt;
}

double memoryGbForBytes(unsigned long long totalBytes)
{
    if (totalBytes == 0)
        return 0.7;
    const double gigabytes = static_cast<double>(totalBytes) / 1'000'000'000.0;
    return std::round((gigabytes + 0.2) * 10.0) / 10.0;
}

double memoryGbIn(const QString &bundleFolder, std::optional<int> bits)
{
    const double fallback = bits == 4 ? 1.8 : 2.7;
    if (bundleFolder.isEmpty())
        return fallback;
    // Only files count (a link counts as the file it names); a sub-folder, or an entry whose
    // size cannot be read, adds nothing. The folder is not searched recursively. A listing
    // that fails, at the start or part way, gives the fallback.
    std::error_code error;
    unsigned long long total = 0;
    for (fs::directory_iterator it(pathOf(bundleFolder) / "models" / "granite", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code entryError;
        if (!it->is_regular_file(entryError))
            continue;
        if (const std::uintmax_t size = it->file_size(entryError); !entryError)
            total += size;
    }
    return error ? fallback : memoryGbForBytes(total);
}

std::optional<int> bits()
{
    static const std::optional<int> value = bitsIn(executableFolder());
    return value;
}

double memoryGb()
{
    static const double value = memoryGbIn(executableFolder(), bits());
    return value;
}

} // namespace ravlo::ShippedModel
