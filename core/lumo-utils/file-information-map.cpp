/*
 * Keeps model files under string keys and hands out their bytes as a pointer and a length, from
 * caller memory or from disk. An entry's `loaded_data` is non-empty just when its bytes were read
 * from disk, and copying, moving, loading and freeing all tell the two kinds apart by that.
 * Whenever that buffer changes hands, `memory` has to be set again to match it.
 */
#include "file-information-map.h"

#include <fstream>
#include <stdexcept>

FileInformation::FileInformation(const FileInformation &other)
    : path(other.path), memory(other.memory), memory_size(other.memory_size), loaded_data(other.loaded_data)
{
    // The copied pointer still refers to the other entry's buffer, and would dangle once that
    // entry frees it.
    if (!loaded_data.empty())
        memory = loaded_data.data();
}

FileInformation &FileInformation::operator=(const FileInformation &other)
{
    if (this != &other) {
        path = other.path;
        loaded_data = other.loaded_data;
        // `loaded_data` must be assigned first, because the pointer is taken from this entry's new
        // buffer.
        memory = loaded_data.empty() ? other.memory : loaded_data.data();
        memory_size = other.memory_size;
    }
    return *this;
}

// The loaded bytes move with their buffer, so `memory` stays valid in the new entry; the old
// one must then no longer point at them.
FileInformation::FileInformation(FileInformation &&other) noexcept
    : path(std::move(other.path)), memory(other.memory), memory_size(other.memory_size),
      loaded_data(std::move(other.loaded_data))
{
    // Tested on the new entry, since the buffer has already moved. With caller memory the source
    // keeps its pointer, as both entries may refer to it.
    if (!loaded_data.empty()) {
        other.memory = nullptr;
        other.memory_size = 0;
    }
    other.loaded_data.clear();
}

FileInformation &FileInformation::operator=(FileInformation &&other) noexcept
{
    // Moving an entry onto itself would otherwise end with the clear() below dropping its own
    // bytes.
    if (this != &other) {
        path = std::move(other.path);
        memory = other.memory;
        memory_size = other.memory_size;
        loaded_data = std::move(other.loaded_data);
        if (!loaded_data.empty()) {
            other.memory = nullptr;
            other.memory_size = 0;
        }
        other.loaded_data.clear();
    }
    return *this;
}

void FileInformation::load(const uint8_t **out_data, size_t *out_size)
{
    if (!out_data || !out_size)
        throw std::runtime_error("FileInformation::load: null output pointer");
    // Caller memory counts only with a non-null pointer and a non-zero size; otherwise the path is
    // tried. The empty `loaded_data` shows that `memory` is not this entry's own buffer.
    if (memory && memory_size != 0 && loaded_data.empty()) {
        *out_data = memory;
        *out_size = memory_size;
        return;
    }
    if (!loaded_data.empty()) {
        *out_data = loaded_data.data();
        *out_size = loaded_data.size();
        return;
    }
    if (path.empty())
        throw std::runtime_error("FileInformation::load: empty path and no memory buffer");

    // A folder opens as a stream on Linux but is no file to read.
    std::error_code ignored;
    std::ifstream in;
    // The error_code overload keeps a missing path from raising a filesystem exception here; the
    // open then fails and is reported below.
    if (!std::filesystem::is_directory(path, ignored))
        in.open(path, std::ios::binary);
    if (!in.is_open())
        throw std::runtime_error("FileInformation::load: cannot open " + path);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        throw std::runtime_error("FileInformation::load: cannot size " + path);
    loaded_data.resize(static_cast<size_t>(size));
    in.seekg(0, std::ios::beg);
    if (!in.read(reinterpret_cast<char *>(loaded_data.data()), size)) {
        // A partly filled buffer would pass for loaded data on the next call.
        loaded_data.clear();
        throw std::runtime_error("FileInformation::load: failed reading " + path);
    }
    // Pointers handed out from here on last until the buffer is freed, replaced or destroyed.
    memory = loaded_data.empty() ? nullptr : loaded_data.data();
    memory_size = loaded_data.size();
    *out_data = memory;
    *out_size = memory_size;
}

void FileInformation::free()
{
    // Nothing was read from disk, so `memory` is either null or the caller's and must stay as it
    // is.
    if (loaded_data.empty())
        return;
    loaded_data.clear();
    // clear() alone keeps the capacity; this asks for the storage back too.
    loaded_data.shrink_to_fit();
    memory = nullptr;
    memory_size = 0;
}

void FileInformationMap::set_memory(std::string_view key, const uint8_t *data, size_t size,
                                    const std::filesystem::path &path)
{
    FileInformation file;
    file.memory = data;
    file.memory_size = size;
    file.path = path.empty() ? std::string(key) : path.string();
    // Replacing an entry destroys its loaded bytes, and with them the validity of pointers handed
    // out earlier for this key.
    files_.insert_or_assign(std::string(key), std::move(file));
}

void FileInformationMap::set_path(std::string_view key, const std::filesystem::path &path)
{
    FileInformation file;
    file.path = path.string();
    files_.insert_or_assign(std::string(key), std::move(file));
}

void FileInformationMap::load(std::string_view key, const uint8_t **out_data, size_t *out_size)
{
    // The map's transparent comparator (std::less<>) lets find take the string_view without
    // building a string.
    const auto entry = files_.find(key);
    if (entry == files_.end())
        throw std::runtime_error("FileInformationMap::load: missing key '" + std::string(key) + "'");
    entry->second.load(out_data, out_size);
}

void FileInformationMap::erase_key(std::string_view key)
{
    if (const auto entry = files_.find(key); entry != files_.end())
        files_.erase(entry);
}

bool FileInformationMap::contains(std::string_view key) const
{
    return files_.find(key) != files_.end();
}

void FileInformationMap::parse_file_list(const std::vector<std::pair<std::string, std::string>> *key_list,
                                         const std::vector<const uint8_t *> *memory, const std::vector<size_t> *sizes,
                                         const std::filesystem::path &base)
{
    if (!key_list)
        throw std::runtime_error("FileInformationMap::parse_file_list: key_list is null");
    // If just one of the two vectors is given, both are ignored and the entries are path-only.
    const bool with_memory = memory && sizes;
    // Checked before the loop so that a mismatch raises while the map is still untouched.
    if (with_memory && (memory->size() != key_list->size() || sizes->size() != key_list->size()))
        throw std::runtime_error("FileInformationMap::parse_file_list: memory vector sizes must match key_list");
    for (size_t i = 0; i < key_list->size(); ++i) {
        const auto &[key, relative] = (*key_list)[i];
        FileInformation file;
        // An absolute `relative` replaces `base` altogether, as std::filesystem's operator/
        // defines.
        file.path = (base / relative).string();
        file.memory = with_memory ? (*memory)[i] : nullptr;
        file.memory_size = with_memory ? (*sizes)[i] : 0;
        // When a key occurs twice in the list, the later pair wins.
        files_.insert_or_assign(key, std::move(file));
    }
}
