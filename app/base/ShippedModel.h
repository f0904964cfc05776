#pragma once

#include <QString>

#include <optional>

namespace ravlo {

// Two facts about the speech models shipped in the install folder ("bundle", the folder of the
// running executable), each worked out from the folder once per process, at first read, and
// kept for the life of the process even if the files change. Both may be read from any thread
// (the first read initialises the value once); neither fails.
//
// The *In functions apply the same rules to a given bundle folder at each call; an empty folder
// text stands for "no bundle folder".
namespace ShippedModel {

// The bit width N of the first entry of <bundle>/models named "serve-int" followed by N, in
// the order the directory listing gives; none when no entry matches or the folder cannot be
// listed. The entry may be a folder or a file.
std::optional<int> bits();

// Estimated memory of the in-process model, in gigabytes with one decimal, from the sizes of
// the direct entries of <bundle>/models/granite: 1.8 (4-bit model) or 2.7 when that folder
// cannot be listed, 0.7 when its files add up to 0 bytes.
double memoryGb();

std::optional<int> bitsIn(const QString &bundleFolder);
double memoryGbIn(const QString &bundleFolder, std::optional<int> bits);

// The bit width named by one entry name, or none: the numeric characters right after the
// prefix "serve-int", when there are some and they read as a decimal int in ASCII digits.
std::optional<int> bitsFromEntryName(const QString &name);

// (sum ÷ 10^9 + 0.2) rounded to one decimal, halves away from zero; 0.7 for a sum of 0.
double memoryGbForBytes(unsigned long long totalBytes);

} // namespace ShippedModel
} // namespace ravlo
