/*
 * Keeps an INI file as a list of lines, each holding its text, the bytes it was read from and its
 * own line end, so that a save re-encodes only the lines that changed and every other line goes
 * back byte for byte. Load recognises a byte-order mark; for a marked file the lines are held as
 * UTF-8, and callers' section, key and value strings pass through Cp1252ToUtf8 and Utf8ToCp1252,
 * while an unmarked file's lines and the callers' strings are used as raw bytes. Lookups scan for
 * the first matching header and then for the first key line of that section that has an "=".
 * Writes set one line's text or replace a section's key lines as a block, dropping the stored
 * bytes of each line they change. Save builds the whole file and hands it to WriteFileAtomically
 * only when it differs from what is on disk.
 */
#include "IniFile.h"

#include "FileContents.h"
#include "Text.h"
#include "Unicode.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace {

// Load checks these marks in this order; Save writes the one found back in front of the first
// line, because lines never include it.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";

enum class LineKind { Blank, Comment, Header, Key };

// Every lookup asks these of each line: they copy nothing.
LineKind kindOf(std::string_view line)
{
    // Leading and trailing blanks are ignored, so "  ;x" is a comment and " [A]" is a header.
    const std::string_view t = TrimmedView(line);
    if (t.empty()) return LineKind::Blank;
    if (t[0] == ';') return LineKind::Comment;
    if (t[0] == '[') return LineKind::Header;
    return LineKind::Key;
}

std::string_view headerName(std::string_view line)
{
    // The text after "[" up to "]", trimmed, so "[ Port ]" gives "Port"; a header without "]"
    // takes the rest of the line.
    const std::string_view t = TrimmedView(line).substr(1);
    return TrimmedView(t.substr(0, t.find(']')));
}

// Key name of a key line: the text before the first "=", or the whole line when it has none.
std::string_view keyName(std::string_view line) { return TrimmedView(line.substr(0, line.find('='))); }

// A key line without "=" is listed by keyLines, but findKey never matches it.
bool hasValue(const std::string &line) { return line.find('=') != std::string::npos; }

std::string valueOf(const std::string &line)
{
    // The text after the first "=", trimmed, loses one pair of matching quotes: Key = "  a " reads
    // as two blanks, "a" and a blank.
    std::string v = Trim(line.substr(line.find('=') + 1));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// Values that would not read back unchanged are written in double quotes.
std::string encodeValue(std::string_view value)
{
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };   // what reading trims
    bool quote = !value.empty() && (blank(value.front()) || blank(value.back()));
    // A value already wrapped in matching quotes gets a second pair, so "x" with its quotes is
    // written as ""x"" and reads back as "x" with its quotes.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        quote = true;
    return quote ? "\"" + std::string(value) + "\"" : std::string(value);
}

// Why a file could not be read or written; a lock that stayed taken is another program's.
std::string reason(int error)
{
    return error == EWOULDBLOCK ? "another program keeps it locked" : std::strerror(error);
}

} // namespace

IniDocument IniDocument::Load(const std::string &path)
{
    IniDocument doc;
    std::error_code missing;
    // A missing file is an empty document, which a later Save creates; only a file that exists but
    // cannot be read raises IniError.
    if (!std::filesystem::exists(path, missing)) return doc;
    const std::optional<std::string> read = ReadFileContentsLocked(path);
    if (!read) throw IniError("Unable to read " + path + ": " + std::strerror(errno));
    const std::string &bytes = *read;
    const auto starts = [&](std::string_view mark) { return bytes.compare(0, mark.size(), mark) == 0; };
    // Anything without one of the three marks is Form::Bytes, whatever its encoding.
    doc.form_ = starts(kUtf8Mark) ? Form::Utf8 : starts(kUtf16LEMark) ? Form::Utf16LE
                                              : starts(kUtf16BEMark) ? Form::Utf16BE : Form::Bytes;

    // The file is cut into lines by its own code units, so that each line keeps its bytes.
    const std::string_view file(bytes);
    const bool wide = doc.wide();
    const std::size_t unit = wide ? 2 : 1;
    // A UTF-16 code unit as a number in the file's byte order, so "\r" and "\n" are found only at
    // even offsets from the mark.
    const auto code = [&](std::size_t i) {
        if (!wide) return static_cast<unsigned char>(file[i]) + 0u;
        const unsigned a = static_cast<unsigned char>(file[i]), b = static_cast<unsigned char>(file[i + 1]);
        return doc.form_ == Form::Utf16BE ? (a << 8) | b : (b << 8) | a;
    };
    // Where the line from `at` ends: its break, or the file's end (also after an odd last byte).
    const auto breakAt = [&](std::size_t at) {
        if (!wide) return std::min(file.find_first_of("\r\n", at), file.size());
        while (at + unit <= file.size() && code(at) != '\r' && code(at) != '\n') at += unit;
        // With an odd last byte the loop stops one byte short; returning the file's size keeps
        // that byte in the last line's stored bytes.
        return at + unit <= file.size() ? at : file.size();
    };
    bool endSeen = false;
    // Lines start after the mark, so the mark is never part of a line's text.
    std::size_t start = doc.mark().size();
    while (start < file.size()) {
        std::size_t i = breakAt(start);
        const std::string_view stored = file.substr(start, i - start);
        std::string end;
        if (i < file.size()) {
            end = char(code(i));
            i += unit;
            // A "\r" directly followed by "\n" is one break; a lone "\r" or "\n" also ends a line,
            // and each line keeps which one it had.
            if (end == "\r" && i + unit <= file.size() && code(i) == '\n') {
                end += '\n';
                i += unit;
            }
            // The first break found becomes the end given to every line that Save or a write adds.
            if (!endSeen) doc.lineEnd_ = end;
            endSeen = true;
        }
        // The text is what lookups read; the stored bytes are what Save writes back while the line
        // is unchanged.
        doc.lines_.push_back({doc.decode(stored), std::string(stored), end});
        start = i;
    }
    return doc;
}

void IniDocument::Save(const std::string &path) const
{
    std::string bytes(mark());
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const Line &line = lines_[i];
        // Only the last line may lack an end; once lines follow it, it takes lineEnd_ so it does
        // not run into the next one.
        const bool ended = !line.end.empty() || i + 1 == lines_.size();
        // A last line that lines now follow takes a line end; UTF-16 after an odd byte could not be read.
        const bool asStored = line.stored && (ended || !wide() || line.stored->size() % 2 == 0);
        // A line's end is encoded too, so a UTF-16 file gets "\r\n" as two code units.
        bytes += asStored ? *line.stored : encode(line.text);
        bytes += encode(ended ? line.end : lineEnd_);
    }
    if (ReadFileContents(path) == bytes) return;   // nothing changed: the file keeps its owner and time
    if (!WriteFileAtomically(path, bytes)) throw IniError("Unable to write to " + path + ": " + reason(errno));
}

std::string_view IniDocument::mark() const
{
    return form_ == Form::Utf8 ? kUtf8Mark : form_ == Form::Utf16LE ? kUtf16LEMark
                                           : form_ == Form::Utf16BE ? kUtf16BEMark : std::string_view();
}

bool IniDocument::wide() const { return form_ == Form::Utf16LE || form_ == Form::Utf16BE; }

std::string IniDocument::decode(std::string_view bytes) const
{
    return wide() ? Utf16ToUtf8(bytes, form_ == Form::Utf16BE) : std::string(bytes);
}

std::string IniDocument::encode(std::string_view text) const
{
    return wide() ? Utf8ToUtf16(text, form_ == Form::Utf16BE) : std::string(text);
}

std::string IniDocument::toLines(std::string_view text) const
{
    // Only a file with a mark holds UTF-8 text, so callers' Windows-1252 strings are converted for
    // it; a file without one is compared byte for byte.
    return form_ == Form::Bytes ? std::string(text) : Cp1252ToUtf8(text);
}

std::string IniDocument::fromLines(std::string_view text) const
{
    return form_ == Form::Bytes ? std::string(text) : Utf8ToCp1252(text);
}

std::optional<IniDocument::Range> IniDocument::findSection(std::string_view section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // Only the first section of a name is ever found; a later one with the same name is not
        // read or written.
        if (kindOf(lines_[i].text) != LineKind::Header || !SameText(headerName(lines_[i].text), section)) continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && kindOf(lines_[end].text) != LineKind::Header) ++end;
        return Range {i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> IniDocument::findKey(const Range &range, std::string_view key) const
{
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        const std::string &line = lines_[i].text;
        // The first matching line wins, so a key repeated in a section reads as its first value.
        if (kindOf(line) == LineKind::Key && hasValue(line) && SameText(keyName(line), key)) return i;
    }
    return std::nullopt;
}

std::vector<IniDocument::KeyLine> IniDocument::keyLines(const Range &range) const
{
    std::vector<KeyLine> keys;
    for (std::size_t i = range.header + 1; i < range.end; ++i) {
        if (kindOf(lines_[i].text) != LineKind::Key) continue;
        const std::string key(keyName(lines_[i].text));
        const auto line = findKey(range, key);
        // Each key line gets the value of the first line with its name and an "=", so repeated
        // names all report the first value, and a name that never has one reports an empty value.
        keys.push_back({i, fromLines(key), line ? fromLines(valueOf(lines_[*line].text)) : std::string()});
    }
    return keys;
}

bool IniDocument::SectionExists(std::string_view section) const { return findSection(toLines(section)).has_value(); }

bool IniDocument::ValueExists(std::string_view section, std::string_view key) const
{
    return Value(section, key).has_value();
}

std::optional<std::string> IniDocument::Value(std::string_view section, std::string_view key) const
{
    auto range = findSection(toLines(section));
    if (!range) return std::nullopt;
    auto line = findKey(*range, toLines(key));
    if (!line) return std::nullopt;
    return fromLines(valueOf(lines_[*line].text));
}

std::string IniDocument::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const
{
    auto v = Value(section, key);
    return v ? *v : std::string(fallback);
}

int32_t IniDocument::ReadInteger(std::string_view section, std::string_view key, int32_t fallback) const
{
    auto v = Value(section, key);
    if (!v) return fallback;
    // A value such as "0x1F" is passed to StrToIntDef as "$1F"; "0x" alone is passed as it stands.
    if (v->size() > 2 && (*v)[0] == '0' && ((*v)[1] == 'x' || (*v)[1] == 'X'))
        return StrToIntDef("$" + v->substr(2), fallback);
    return StrToIntDef(*v, fallback);
}

bool IniDocument::ReadBool(std::string_view section, std::string_view key, bool fallback) const
{
    // The fallback goes in as 1 or 0, and any non-zero result reads as true.
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

std::vector<std::string> IniDocument::ReadSection(std::string_view section) const
{
    std::vector<std::string> keys;
    if (auto range = findSection(toLines(section)))
        for (const KeyLine &key : keyLines(*range)) keys.push_back(key.name);
    return keys;
}

std::vector<std::string> IniDocument::ReadSectionValues(std::string_view section) const
{
    std::vector<std::string> pairs;
    if (auto range = findSection(toLines(section)))
        for (const KeyLine &key : keyLines(*range)) pairs.push_back(key.name + "=" + key.value);
    return pairs;
}

std::vector<IniDocument::KeyEntry> IniDocument::ReadKeyEntries(std::string_view section) const
{
    std::vector<KeyEntry> lines;
    if (auto range = findSection(toLines(section)))
        for (const KeyLine &key : keyLines(*range)) {
            const std::string &text = lines_[key.line].text;
            // Unlike keyLines, each entry takes the value of its own line, and the key is kept as
            // the line holds it, unconverted, for RewriteSection to match on.
            lines.push_back({std::string(keyName(text)), key.name, hasValue(text) ? fromLines(valueOf(text)) : ""});
        }
    return lines;
}

void IniDocument::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    // A value that already reads back the same leaves the line and its stored bytes untouched.
    if (Value(section, key) == OneLine(value)) return;
    writeLine(toLines(section), toLines(key), valueText(value));
}

std::string IniDocument::valueText(std::string_view value) const { return encodeValue(toLines(OneLine(value))); }

void IniDocument::writeLine(const std::string &section, const std::string &key, const std::string &value)
{
    auto range = findSection(section);
    if (!range) {
        // A missing section is added at the end of the file, header first, followed by the key.
        lines_.push_back({"[" + section + "]", std::nullopt, lineEnd_});
        lines_.push_back({key + "=" + value, std::nullopt, lineEnd_});
        return;
    }
    if (auto line = findKey(*range, key)) {
        // The key keeps the spelling and case the file gave it; only the value changes.
        setText(*line, std::string(keyName(lines_[*line].text)) + "=" + value);
        return;
    }
    // After the section's last key; in a section without keys, after the comments right under its header. Blank
    // lines and the comments that lead the next section stay before it.
    std::size_t at = range->header + 1;
    for (std::size_t i = at; i < range->end; ++i)
        if (kindOf(lines_[i].text) == LineKind::Key) at = i + 1;
    // In a section without keys, the comments right under the header stay above the new key.
    if (at == range->header + 1)
        while (at < range->end && kindOf(lines_[at].text) == LineKind::Comment) ++at;
    lines_.insert(lines_.begin() + std::ptrdiff_t(at), {key + "=" + value, std::nullopt, lineEnd_});
}

void IniDocument::setText(std::size_t line, std::string text)
{
    lines_[line].text = std::move(text);
    lines_[line].stored.reset();
}

void IniDocument::WriteInteger(std::string_view section, std::string_view key, int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void IniDocument::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void IniDocument::RewriteSection(std::string_view section, const std::vector<KeyEntry> &lines)
{
    const std::string name = toLines(section);
    const std::optional<Range> range = findSection(name);
    // Blank lines and comments after the last key stay; those between the first and the last key
    // are not carried over.
    std::size_t from = lines_.size(), to = lines_.size();   // the lines replaced: the section's up to its last key
    if (range) {
        from = to = range->header + 1;
        for (std::size_t i = from; i < range->end; ++i)
            if (kindOf(lines_[i].text) == LineKind::Key) to = i + 1;
    }
    std::vector<Line> old(lines_.begin() + std::ptrdiff_t(from), lines_.begin() + std::ptrdiff_t(to));
    std::vector<Line> fresh;
    // With no section and no entries nothing is added, so an empty list never creates an empty
    // header.
    if (!range && !lines.empty()) fresh.push_back({"[" + name + "]", std::nullopt, lineEnd_});
    for (const KeyEntry &entry : lines) {
        // A line of the file as it is now that holds the entry's key takes the entry's value, so the key keeps the
        // file's bytes (text that Windows-1252 lacks); any other entry is written under its name.
        const auto same = std::find_if(old.begin(), old.end(), [&](const Line &line) {
            // An old line is reused only while the entry's name is still what its key converts to,
            // so a renamed macro is written under its new name.
            return kindOf(line.text) == LineKind::Key && keyName(line.text) == entry.key &&
                   fromLines(entry.key) == entry.name;
        });
        const std::string key = same != old.end() ? entry.key : toLines(entry.name);
        Line line {key + "=" + valueText(entry.value), std::nullopt, lineEnd_};
        if (same != old.end()) {
            // An unchanged line keeps its stored bytes, so Save writes it exactly as read.
            if (same->text == line.text) line.stored = same->stored;
            old.erase(same);
        }
        fresh.push_back(std::move(line));
    }
    // Without a section, from and to are both the end of the file, so the new header and keys are
    // appended there.
    lines_.erase(lines_.begin() + std::ptrdiff_t(from), lines_.begin() + std::ptrdiff_t(to));
    lines_.insert(lines_.begin() + std::ptrdiff_t(from), fresh.begin(), fresh.end());
}

bool IniDocument::KeyReadsBack(std::string_view name)
{
    const std::string line = std::string(name) + "=";
    // The name must come back unchanged from a line "name=": blanks at either end, an "=", or a
    // leading ";" or "[" make it false; " a" reads as "a" and "a=b" as "a".
    return name.find_first_of("\r\n") == std::string_view::npos && kindOf(line) == LineKind::Key &&
           keyName(line) == name;
}

void IniDocument::EraseSection(std::string_view section)
{
    const std::string name = toLines(section);
    // findSection returns only the first match, so the loop repeats until every section of that
    // name, its comments and blank lines included, is gone.
    while (auto range = findSection(name))
        lines_.erase(lines_.begin() + std::ptrdiff_t(range->header), lines_.begin() + std::ptrdiff_t(range->end));
}
