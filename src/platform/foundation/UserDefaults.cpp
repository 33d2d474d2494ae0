/*
 * Keeps typed settings in a map guarded by a mutex and, for file-backed stores, loads them from a
 * JSON file once at construction and writes them back on synchronize() or destruction. Setters go
 * through change(), which marks the store dirty only when something really differs, and
 * synchronize() writes a snapshot only when it is dirty. A file that could not be read blocks
 * saving, while one that was read but not understood is copied aside before it is replaced. Typed
 * getters convert strings and numbers leniently, but data, arrays and dictionaries must already
 * have the right type. Types plain JSON lacks travel as tagged objects.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Base64.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/URL.h"
#include "platform/foundation/Unicode.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace quill::platform::foundation {

namespace {

using Json = nlohmann::json;

constexpr const char* kDomain = "UserDefaults";
constexpr int kMaxDepth = 512;                          // deeper files are treated as corrupt
constexpr std::size_t kMaxFileSize = 64 * 1024 * 1024;  // larger files are not read (nor overwritten)

// ---- Value <-> JSON ----------------------------------------------------------------------
// Plain JSON holds strings, bools, integers, doubles, arrays and objects. The other values are
// written as one-member objects with a "$" tag so that they read back as the same types:
//   {"$data": base64}  {"$date": seconds since 1970}  {"$real": "inf" | "-inf" | "nan"}
//   {"$string": base64}   a string that is not valid UTF-8, kept byte for byte
//   {"$dict": {...}}      a dictionary that itself has one "$" key, so it is not read as a tag

Json toJson(const Value& value);

Json toJson(const Dictionary& dictionary)
{
    Json object = Json::object();
    for (const auto& [key, member] : dictionary)
        object[key] = toJson(member);
    // A dictionary such as {"$date": 5} would read back as a date, so it is written as {"$dict":
    // {"$date": 5}}. With two or more members no wrapping is needed, since the reader looks for
    // tags only in one-member objects.
    if (dictionary.size() == 1 && dictionary.begin()->first.starts_with('$'))
        return Json{{"$dict", std::move(object)}};
    return object;
}

Json toJson(const Value& value)
{
    if (auto s = value.string())
        return isValidUtf8(*s) ? Json(*s) : Json{{"$string", base64Encode(*s)}};
    if (value.isBool())
        return Json(value.boolValue());
    if (value.isInteger())
        return Json(value.integerValue());
    if (value.isReal()) {
        double d = value.doubleValue();
        // JSON has no infinity or NaN. The library would write them as null, which the reader
        // drops, so the setting would vanish.
        if (std::isfinite(d))
            return Json(d);
        return Json{{"$real", std::isnan(d) ? "nan" : d > 0 ? "inf" : "-inf"}};
    }
    if (auto data = value.data())
        return Json{{"$data", base64Encode(*data)}};
    if (auto date = value.date())
        return Json{{"$date", date->timeIntervalSince1970()}};
    if (auto array = value.array()) {
        Json out = Json::array();
        for (const auto& element : *array)
            out.push_back(toJson(element));
        return out;
    }
    // The dereference relies on every other kind of value having returned above.
    return toJson(*value.dictionary());
}

// A converted JSON node: a value, nothing (null, which a property list cannot hold, is left
// out) or a failure (too deep).
struct Converted {
    bool ok = true;
    std::optional<Value> value;
};

Converted fromJson(const Json& json, int depth);

// Converts the members without looking for a tag on `object` itself. Null members are left out, so
// {"a": null, "b": 1} yields only b; a member nested too deeply fails the whole conversion.
Converted dictionaryFromJson(const Json& object, int depth)
{
    Dictionary dictionary;
    for (const auto& [key, member] : object.items()) {
        Converted c = fromJson(member, depth + 1);
        if (!c.ok)
            return c;
        if (c.value)
            dictionary.emplace(key, std::move(*c.value));
    }
    return {true, Value(std::move(dictionary))};
}

// Reads a one-member "$" object as the tagged value it stands for; nullopt when it is not a
// well-formed tag (then it is an ordinary dictionary).
std::optional<Converted> taggedFromJson(const Json& object, int depth)
{
    // The writer makes tags with exactly one member, so a larger object is ordinary even if one
    // key starts with "$".
    if (object.size() != 1)
        return std::nullopt;
    auto member = object.begin();
    const std::string& tag = member.key();
    const Json& payload = member.value();
    if (tag == "$data" && payload.is_string()) {
        // Bad base64 falls out of the chain to the final nullopt, and the object is then kept as a
        // dictionary with a "$data" key instead of being lost.
        if (auto bytes = base64Decode(payload.get_ref<const std::string&>()))
            return Converted{true, Value(std::move(*bytes))};
    } else if (tag == "$string" && payload.is_string()) {
        if (auto bytes = base64Decode(payload.get_ref<const std::string&>()))
            return Converted{true, Value(std::string(std::move(*bytes)))};
    } else if (tag == "$date" && payload.is_number()) {
        return Converted{true, Value(Date(payload.get<double>()))};
    } else if (tag == "$real" && payload.is_string()) {
        const auto& name = payload.get_ref<const std::string&>();
        if (name == "inf")
            return Converted{true, Value(std::numeric_limits<double>::infinity())};
        if (name == "-inf")
            return Converted{true, Value(-std::numeric_limits<double>::infinity())};
        if (name == "nan")
            return Converted{true, Value(std::numeric_limits<double>::quiet_NaN())};
    } else if (tag == "$dict" && payload.is_object()) {
        // The payload goes to dictionaryFromJson, not fromJson, so its own single "$" key is taken
        // literally. This undoes the wrapping done in toJson.
        return dictionaryFromJson(payload, depth + 1);
    }
    return std::nullopt;
}

Converted fromJson(const Json& json, int depth)
{
    // Checked on entry, before descending further, so the recursion is bounded however deeply the
    // file is nested.
    if (depth > kMaxDepth)
        return {false, std::nullopt};
    switch (json.type()) {
    case Json::value_t::string:
        return {true, Value(json.get<std::string>())};
    case Json::value_t::boolean:
        return {true, Value(json.get<bool>())};
    case Json::value_t::number_integer:
        return {true, Value(json.get<std::int64_t>())};
    case Json::value_t::number_unsigned: {
        // The parser reports non-negative whole numbers as unsigned, so a plain 5 arrives here and
        // must become a signed integer again. Values above the signed 64-bit maximum become
        // doubles, which can lose low digits.
        auto u = json.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return {true, Value(static_cast<std::int64_t>(u))};
        return {true, Value(static_cast<double>(u))};
    }
    case Json::value_t::number_float:
        return {true, Value(json.get<double>())};
    case Json::value_t::array: {
        Array array;
        array.reserve(json.size());
        for (const auto& element : json) {
            Converted c = fromJson(element, depth + 1);
            if (!c.ok)
                return c;
            // Nulls are skipped and later elements move up: [1, null, 2] becomes an array of two.
            if (c.value)
                array.push_back(std::move(*c.value));
        }
        return {true, Value(std::move(array))};
    }
    case Json::value_t::object:
        // Tags are tried first; an object that only resembles one falls through to the plain
        // reading.
        if (auto tagged = taggedFromJson(json, depth))
            return std::move(*tagged);
        return dictionaryFromJson(json, depth);
    default: // null, binary, discarded
        return {true, std::nullopt};
    }
}

// The settings in `bytes`, or nullopt when they are not a JSON object we can read.
std::optional<std::map<std::string, Value>> parseDefaults(const std::string& bytes)
{
    try {
        // With exceptions off, a syntax error gives a discarded value, which the object test below
        // turns away.
        Json json = Json::parse(bytes, nullptr, /*allow_exceptions=*/false);
        if (!json.is_object())
            return std::nullopt;
        // The top level is read directly as a dictionary, so a file holding one setting whose name
        // starts with "$" is not mistaken for a tag. serializeDefaults matches this by never
        // wrapping the top level.
        Converted c = dictionaryFromJson(json, 0);
        if (!c.ok)
            return std::nullopt;
        return std::move(*c.value->dictionary());
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

std::string serializeDefaults(const std::map<std::string, Value>& values)
{
    Json object = Json::object();
    for (const auto& [key, value] : values)
        object[key] = toJson(value);
    // Strings are valid UTF-8 or tagged; only a malformed dictionary key can need replacing.
    return object.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

// ---- Strings read as numbers, as the platform's string objects did ------------------------

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::size_t skipSpace(const std::string& s, std::size_t i = 0)
{
    while (i < s.size() && isSpace(s[i]))
        ++i;
    return i;
}

// Looks at the first character after spaces, one sign and leading zeros. "YES", "true" and "007"
// are true; "no", "-0", "0.5" and the empty string are false.
bool boolFromString(const std::string& s)
{
    std::size_t i = skipSpace(s);
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    while (i < s.size() && s[i] == '0')
        ++i;
    if (i == s.size())
        return false;
    char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Reads leading digits and ignores what follows: "12abc" gives 12, and text without leading digits
// gives 0.
std::int64_t integerFromString(const std::string& s)
{
    std::size_t i = skipSpace(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    // Accumulate as a negative number so that INT64_MIN fits; saturate on overflow.
    constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
    std::int64_t n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        int digit = s[i] - '0';
        // Tests whether the next step would pass the minimum before taking it, as signed overflow
        // is undefined. With n at -922337203685477580, digit 8 still fits and gives exactly the
        // minimum, while digit 9 saturates.
        if (n < (min + digit) / 10) {
            n = min;
            break;
        }
        n = n * 10 - digit;
    }
    if (negative)
        return n;
    // The minimum has no positive counterpart, so it is answered as the maximum rather than
    // negated.
    return n == min ? std::numeric_limits<std::int64_t>::max() : -n;
}

double doubleFromString(const std::string& s)
{
    // strtod in the C locale, whatever the process locale: "0.5" always has a point.
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    // The locale is created once and shared by later calls; if that failed, the answer is 0.
    std::size_t i = skipSpace(s);
    if (!cLocale)
        return 0;
    // strtod stops at the first character that is not part of a number and gives 0 when there is
    // none, so trailing text does no harm.
    return strtod_l(s.c_str() + i, nullptr, cLocale);
}

std::string numberString(const Value& value)
{
    if (value.isBool())
        return value.boolValue() ? "1" : "0";
    if (value.isInteger())
        return std::to_string(value.integerValue());
    char buffer[64];
    // Gives the shortest text that reads back as the same double, whatever the locale: 0.1 is
    // "0.1" and 2.0 is "2". The buffer has ample room for that form.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value.doubleValue());
    return std::string(buffer, result.ptr);
}

// ---- Files ---------------------------------------------------------------------------------

enum class ReadResult { Read, Missing, Failed };

// Tells an absent file from an unreadable one, because load() lets the first be created by a later
// save but blocks saving for the second. `bytes` is set only for Read, and `error` only for
// Failed.
ReadResult readSettingsFile(const std::string& path, std::string& bytes, Error* error)
{
    Error readError;
    auto data = readFile(path, &readError, kMaxFileSize);
    if (!data) {
        if (readError.code == ENOENT || readError.code == ENOTDIR) // no file there yet: nothing to lose
            return ReadResult::Missing;
        if (error)
            *error = std::move(readError);
        return ReadResult::Failed;
    }
    bytes = std::move(*data);
    return ReadResult::Read;
}

bool writeSettingsFile(const std::string& path, std::string_view bytes, Error* error)
{
    // The folder is created first, as on a first run it may not exist. A bare file name has no
    // folder part and skips that step.
    std::string folder = stringByDeletingLastPathComponent(path);
    return (folder.empty() || createDirectory(folder, true, error)) &&
           writeFileAtomically(path, Data(std::string(bytes)), error);
}

// Keeps `bytes` (an unreadable settings file) beside `path` under a name not yet taken.
bool keepCorruptCopy(const std::string& path, std::string_view bytes, Error* error)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Tries path.corrupt, then path.corrupt.1 up to path.corrupt.99, so earlier copies are
        // kept.
        std::string name = path + ".corrupt" + (attempt ? "." + std::to_string(attempt) : "");
        if (!fileExists(name))
            return writeSettingsFile(name, bytes, error);
    }
    return fail(error, kDomain, EEXIST,
                "Cannot keep a copy of the unreadable settings file " + path + ": too many earlier copies");
}

// The mutex guards the pointer only; the store it points to has its own locking.
struct StandardSlot {
    std::mutex mutex;
    std::shared_ptr<UserDefaults> defaults;
};

StandardSlot& standardSlot()
{
    // Built on first use, so code running during static initialization can already ask for the
    // standard store.
    static StandardSlot slot;
    return slot;
}

} // namespace

// ---- Construction --------------------------------------------------------------------------

UserDefaults::UserDefaults(PassKey, Backing backing, std::string path)
    : backing_(backing), path_(std::move(path))
{
    // Loading takes no lock: no other thread can reach the object until its constructor returns.
    if (backing_ == Backing::File)
        load();
}

UserDefaults::~UserDefaults()
{
    if (backing_ == Backing::File)
        synchronize(nullptr); // best effort when still dirty: nobody is left to report a failure to
}

std::shared_ptr<UserDefaults> UserDefaults::inMemory()
{
    return std::make_shared<UserDefaults>(PassKey{}, Backing::Memory, std::string());
}

std::shared_ptr<UserDefaults> UserDefaults::fileBacked(std::string path)
{
    return std::make_shared<UserDefaults>(PassKey{}, Backing::File, std::move(path));
}

std::optional<std::string> UserDefaults::defaultFilePath()
{
    // Only absolute paths count. An unset, empty or relative XDG_CONFIG_HOME falls back to HOME,
    // so HOME=/home/me gives /home/me/.config/quillaria/defaults.json.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string folder;
    if (xdg && xdg[0] == '/') {
        folder = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        folder = std::string(home) + "/.config";
    } else {
        return std::nullopt;
    }
    return folder + "/quillaria/defaults.json";
}

std::shared_ptr<UserDefaults> UserDefaults::standardUserDefaults()
{
    StandardSlot& slot = standardSlot();
    std::lock_guard lock(slot.mutex);
    if (!slot.defaults)
        slot.defaults = fileBacked(defaultFilePath().value_or(std::string()));
    return slot.defaults;
}

// Passing null empties the slot, and the next standardUserDefaults() call builds a fresh
// file-backed store. Callers still holding the old store keep it alive.
void UserDefaults::setStandardUserDefaults(std::shared_ptr<UserDefaults> defaults)
{
    StandardSlot& slot = standardSlot();
    std::shared_ptr<UserDefaults> previous;
    {
        std::lock_guard lock(slot.mutex);
        previous = std::exchange(slot.defaults, std::move(defaults));
    }
    // `previous` is released here, outside the lock: a file-backed store may write on the way out.
}

void UserDefaults::load()
{
    Error error;
    if (path_.empty()) {
        loadError_ = Error{kDomain, ENOENT,
                           "No folder for the settings file: neither XDG_CONFIG_HOME nor HOME is set"};
        return;
    }
    std::string bytes;
    switch (readSettingsFile(path_, bytes, &error)) {
    case ReadResult::Missing:
        // An absent file is no error: the store starts empty and a later save may create it.
        return;
    case ReadResult::Failed:
        // Once set, this error makes synchronize() refuse to write, since the file may hold
        // settings that were never seen.
        loadError_ = std::move(error);
        return;
    case ReadResult::Read:
        break;
    }
    // Text that does not parse leaves the settings empty, and its bytes are held until
    // synchronize() has stored a copy of them.
    if (auto values = parseDefaults(bytes))
        values_ = std::move(*values);
    else
        corruptBytes_ = std::move(bytes);
}

// ---- Reading -------------------------------------------------------------------------------

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    // Returns a copy made under the lock, so a later change cannot touch what the caller holds.
    return it->second;
}

bool UserDefaults::hasKey(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    return values_.contains(key);
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    if (auto s = it->second.string())
        return *s;
    // Numbers are answered as text, with true as "1" and false as "0"; other kinds count as
    // absent.
    if (it->second.isNumber())
        return numberString(it->second);
    return std::nullopt;
}

bool UserDefaults::boolForKey(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // A missing key reads as false, just like a stored false; hasKey() tells them apart.
    if (it == values_.end())
        return false;
    if (auto s = it->second.string())
        return boolFromString(*s);
    return it->second.boolValue();
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end())
        return 0;
    if (auto s = it->second.string())
        return integerFromString(*s);
    return it->second.integerValue();
}

double UserDefaults::doubleForKey(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end())
        return 0;
    if (auto s = it->second.string())
        return doubleFromString(*s);
    return it->second.doubleValue();
}

std::optional<Data> UserDefaults::dataForKey(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // No conversion is tried here: a string under this key gives nullopt, as if the key were
    // missing.
    if (it == values_.end() || !it->second.isData())
        return std::nullopt;
    return *it->second.data();
}

std::optional<Array> UserDefaults::arrayForKey(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end() || !it->second.isArray())
        return std::nullopt;
    return *it->second.array();
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end() || !it->second.isDictionary())
        return std::nullopt;
    return *it->second.dictionary();
}

// ---- Writing -------------------------------------------------------------------------------

void UserDefaults::change(const std::string& key, std::optional<Value> value)
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    // No value means remove. Removing an absent key, or storing an equal value, leaves dirty_
    // alone and so causes no write.
    if (!value) {
        if (it != values_.end()) {
            values_.erase(it);
            dirty_ = true;
        }
    } else if (it == values_.end()) {
        values_.emplace(key, std::move(*value));
        dirty_ = true;
    } else if (!(it->second == *value)) {
        it->second = std::move(*value);
        dirty_ = true;
    }
}

void UserDefaults::setObject(Value value, const std::string& key) { change(key, std::move(value)); }
void UserDefaults::setBool(bool value, const std::string& key) { change(key, Value(value)); }
void UserDefaults::setInteger(std::int64_t value, const std::string& key) { change(key, Value(value)); }
void UserDefaults::setDouble(double value, const std::string& key) { change(key, Value(value)); }
void UserDefaults::setString(std::string value, const std::string& key) { change(key, Value(std::move(value))); }
void UserDefaults::removeObjectForKey(const std::string& key) { change(key, std::nullopt); }

// Locks are taken in one order, writeMutex_ and then mutex_. The second is released before the
// disk is touched, so readers and setters need not wait for the write.
bool UserDefaults::synchronize(Error* error)
{
    if (backing_ == Backing::Memory) {
        // There is nothing to write, so a memory store succeeds by clearing the flag.
        std::lock_guard lock(mutex_);
        dirty_ = false;
        return true;
    }

    // Snapshots are taken and written one at a time, so an older snapshot never lands last.
    std::lock_guard writeLock(writeMutex_);
    std::map<std::string, Value> snapshot;
    std::optional<std::string> corrupt;
    {
        std::lock_guard lock(mutex_);
        if (loadError_) {
            Error e = *loadError_;
            e.message += "; the settings are not saved so that the file is not overwritten";
            return fail(error, e.domain, e.code, e.message);
        }
        // With no changes nothing is written, so an unparsable file also stays where it is until a
        // setting changes.
        if (!dirty_)
            return true;
        snapshot = values_;
        corrupt = corruptBytes_;
        // Cleared together with the snapshot, not after the write: a setter running during the
        // write marks the store dirty again, and its change goes out next time.
        dirty_ = false;
    }
    // Restores the flag after a failure so that the next call tries again. It locks mutex_ itself,
    // so it must not be called with that mutex held.
    auto stayDirty = [this] {
        std::lock_guard lock(mutex_);
        dirty_ = true;
        return false;
    };
    if (corrupt) {
        // The copy must succeed before the settings file is replaced, or the old contents would be
        // lost.
        if (!keepCorruptCopy(path_, *corrupt, error))
            return stayDirty();
        std::lock_guard lock(mutex_);
        // Forgotten as soon as the copy exists, so if the write below fails, a retry does not make
        // a second copy.
        corruptBytes_.reset();
    }
    if (!writeSettingsFile(path_, serializeDefaults(snapshot), error))
        return stayDirty();
    return true;
}

} // namespace quill::platform::foundation
