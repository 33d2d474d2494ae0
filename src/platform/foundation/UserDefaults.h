#pragma once

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quill::platform::foundation {

// One flat store of settings: key -> property-list value. No key is registered up front;
// a missing key reads as the typed getter's empty answer and the caller falls back.
//
// Two kinds of store share this interface: file-backed (the application's settings, kept as
// JSON) and in-memory (tests). Every member is thread-safe: the document reader writes
// settings on a worker thread while the main thread reads them.
//
// Setters change the store in memory and mark it dirty; `synchronize` writes a dirty
// file-backed store to disk. Callers call `synchronize` after their one-shot writes. A
// file-backed store that is still dirty when it is destroyed writes itself once more, so a
// forgotten `synchronize` does not lose the last changes at exit.
class UserDefaults {
public:
    // The process-wide store: file-backed at `defaultFilePath()` unless a test installed
    // another one. Never null.
    static std::shared_ptr<UserDefaults> standardUserDefaults();
    // Installs `defaults` as the process-wide store; nullptr goes back to the file-backed one.
    static void setStandardUserDefaults(std::shared_ptr<UserDefaults> defaults);

    // A store that lives in memory only; `synchronize` has nothing to write and succeeds.
    static std::shared_ptr<UserDefaults> inMemory();
    // A store kept in the JSON file at `path`, read now. A missing file is an empty store.
    // A file that cannot be parsed is kept: before the first write it is copied beside itself
    // as "<name>.corrupt" (".corrupt.1", ... when that name is taken) and the store starts
    // empty. A file that exists but cannot be read is never overwritten: `synchronize` fails.
    static std::shared_ptr<UserDefaults> fileBacked(std::string path);
    // "$XDG_CONFIG_HOME/quillaria/defaults.json", or "$HOME/.config/quillaria/defaults.json"
    // when XDG_CONFIG_HOME is unset or not absolute; nullopt when neither folder is known.
    static std::optional<std::string> defaultFilePath();

    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // A string, or a number written out ("1" for true, "42", "0.5"); nullopt otherwise.
    std::optional<std::string> stringForKey(const std::string& key) const;
    // Numbers: non-zero is true. Strings as the platform read them: after leading white space,
    // an optional sign and zeros, "Y", "y", "T", "t" or a digit 1-9 is true ("YES", "true", "1").
    // Anything else, and a missing key, is false.
    bool boolForKey(const std::string& key) const;
    // Numbers convert (doubles truncate, saturating); strings parse their leading decimal
    // integer ("12px" is 12, saturating); anything else is 0.
    std::int64_t integerForKey(const std::string& key) const;
    // Numbers convert; strings parse their leading decimal number; anything else is 0.
    double doubleForKey(const std::string& key) const;
    std::optional<Data> dataForKey(const std::string& key) const;
    std::optional<Array> arrayForKey(const std::string& key) const;
    std::optional<Dictionary> dictionaryForKey(const std::string& key) const;
    std::optional<Value> objectForKey(const std::string& key) const;
    bool hasKey(const std::string& key) const;

    void setObject(Value value, const std::string& key);
    void setBool(bool value, const std::string& key);
    void setInteger(std::int64_t value, const std::string& key);
    void setDouble(double value, const std::string& key);
    void setString(std::string value, const std::string& key);
    void removeObjectForKey(const std::string& key);

    // Writes a dirty file-backed store to its file atomically (a temporary file in the same
    // folder, then a rename), creating the folder when needed. True when nothing needed
    // writing or the write succeeded; on failure the store stays dirty and `error` names the
    // file and the reason.
    bool synchronize(Error* error = nullptr);

    // The file behind the store; empty for an in-memory store.
    const std::string& filePath() const { return path_; }

private:
    enum class Backing { Memory, File };
    struct PassKey {};

public:
    UserDefaults(PassKey, Backing backing, std::string path);

private:
    void load();
    void change(const std::string& key, std::optional<Value> value);

    const Backing backing_;
    const std::string path_;

    mutable std::mutex mutex_;        // guards the fields below
    std::map<std::string, Value> values_;
    bool dirty_ = false;
    std::optional<std::string> corruptBytes_; // an unparsable file, kept until it is copied aside
    std::optional<Error> loadError_;          // the file exists but could not be read

    std::mutex writeMutex_; // one write at a time, in the order of the snapshots
};

} // namespace quill::platform::foundation
