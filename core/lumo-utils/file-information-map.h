#pragma once

// Model files named by canonical file name ("segmentation.ort", "spelling_cnn.ort", ...), each
// given either as a path on disk or as bytes the caller holds in memory. A loader asks for a
// file by name and gets a pointer and a length, whichever way it was given.
//
// A file given by path is read once, on first demand, and its bytes are kept in the entry until
// free() or until the entry goes. Caller memory is never copied, owned or released here: the
// caller keeps it alive for as long as the entry may be loaded.
//
// Failures raise std::runtime_error; a failed read leaves the entry with no partial data.
// Thread safety: none; a map belongs to one options record, and callers that share one between
// threads lock around it.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct FileInformation {
    FileInformation() = default;
    // A copy of an entry with loaded data owns a copy of the bytes; otherwise it shares the
    // caller memory.
    FileInformation(const FileInformation &other);
    FileInformation &operator=(const FileInformation &other);
    FileInformation(FileInformation &&other) noexcept;
    FileInformation &operator=(FileInformation &&other) noexcept;

    // Hands out the file's bytes: caller memory as it is, else the loaded bytes, else the file
    // at `path`, read whole now. An empty file gives null and 0 and is read again next time.
    void load(const uint8_t **out_data, size_t *out_size);
    // Drops the loaded bytes (a later load reads the file again); caller memory stays.
    void free();

    std::string path;                 // the file on disk; may be empty
    const uint8_t *memory = nullptr;  // the bytes handed out: caller memory or loaded_data
    size_t memory_size = 0;           // length of `memory`
    std::vector<uint8_t> loaded_data; // the bytes read from `path`; empty until loaded
};

class FileInformationMap {
public:
    // The entry under `key` becomes `data` and `size` (not copied), with `path`, or the key
    // itself when `path` is empty, as its path. Replaces an existing entry.
    void set_memory(std::string_view key, const uint8_t *data, size_t size, const std::filesystem::path &path);
    // The entry under `key` becomes the file at `path`. Replaces an existing entry.
    void set_path(std::string_view key, const std::filesystem::path &path);
    // FileInformation::load of the entry; raises "FileInformationMap::load: missing key '<key>'".
    void load(std::string_view key, const uint8_t **out_data, size_t *out_size);
    void erase_key(std::string_view key);
    bool contains(std::string_view key) const;

    // For each (key, relative path) pair in order, the entry under the key becomes the file
    // `base` / path, with element i of `memory` and `sizes` when both are given (each as long as
    // `key_list`, or nothing changes and it raises), else with no memory.
    void parse_file_list(const std::vector<std::pair<std::string, std::string>> *key_list,
                         const std::vector<const uint8_t *> *memory, const std::vector<size_t> *sizes,
                         const std::filesystem::path &base);

private:
    std::map<std::string, FileInformation, std::less<>> files_;
};
