#include "rtf/RTFReaderParser.h"

#include "platform/foundation/Memory.h"
#include "platform/foundation/Unicode.h"
#include "rivlet/text/RVAttributeNames.h"

#include <algorithm>
#include <utility>

namespace quill {

using platform::foundation::AttributedString;
using platform::foundation::MutableAttributedString;
using platform::foundation::Range;
namespace foundation = platform::foundation;
namespace graphics = platform::graphics;

RTFReaderParser::RTFReaderParser(std::string_view rtf, std::optional<std::string> documentName)
    : tokenizer_(rtf), documentName_(std::move(documentName)), inputSize_(rtf.size())
{
}

RTFReadResult RTFReaderParser::parse()
{
    // The text is at most about one character per byte of RTF, and usually half that, with a
    // run every few dozen bytes where the format changes often: both reserved once, so that
    // they are not copied to ever larger buffers (each taking its page faults again) as they
    // grow. Capped, so that a huge file of pictures does not ask for memory its text never
    // needs; pages never written take none.
    const std::size_t reservation = std::min<std::size_t>(inputSize_, MaximumTextReservation);
    foundation::reserveLarge(text_, reservation);
    foundation::reserveLarge(runs_, reservation / 32);

    for (;;) {
        RTFToken token = tokenizer_.next();
        if (token.kind == RTFTokenKind::End)
            break;
        if (fallbackToSkip_ > 0 && consumeFallback(token))
            continue;
        if (token.kind != RTFTokenKind::HexByte && !pendingBytes_.empty())
            flushBytes();
        handleToken(token);
    }
    flushBytes();
    flushSurrogate();
    // A truncated file: close what is open, so that a note or picture cut short still ends.
    while (!stack_.empty() || surplusDepth_ > 0)
        closeGroup();
    if (current_.destination() != RTFDestination::Body) {
        KUIRTFReaderState finished = current_;
        current_.setDestination(RTFDestination::Body);
        finishDestination(finished);
    }
    placePendingAttachment();
    // A document that is mostly pictures or tables leaves most of the reservation unused.
    if (text_.capacity() / 2 > text_.size() + 4096)
        text_.shrink_to_fit();
    if (runs_.capacity() / 2 > runs_.size() + 1024)
        runs_.shrink_to_fit();

    found_.text = AttributedString::withRuns(std::move(text_), std::move(runs_));
    return std::move(found_);
}

// ---- Tokens ------------------------------------------------------------------------------------

bool RTFReaderParser::consumeFallback(RTFToken& token)
{
    switch (token.kind) {
    case RTFTokenKind::GroupStart:
    case RTFTokenKind::GroupEnd:
    case RTFTokenKind::End:
        fallbackToSkip_ = 0; // a fallback never reaches past its group
        return false;
    case RTFTokenKind::Text: {
        // One character each; a UTF-8 sequence counts as one.
        std::size_t i = 0;
        const std::string_view text = token.text;
        while (fallbackToSkip_ > 0 && i < text.size()) {
            ++i;
            while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
                ++i;
            --fallbackToSkip_;
        }
        token.text = text.substr(i);
        return token.text.empty();
    }
    default:
        --fallbackToSkip_;
        return true;
    }
}

void RTFReaderParser::handleToken(const RTFToken& token)
{
    if (closedObject_ != ClosedObject::None) {
        const ClosedObject closed = std::exchange(closedObject_, ClosedObject::None);
        if (token.kind == RTFTokenKind::Text && token.text.front() == ' ') {
            if (closed == ClosedObject::Rule) {
                text(token.text.substr(1));
                return;
            }
            if (token.text.size() == 1) {
                spaceAfterPicture_ = true;
                return;
            }
        }
    }
    if (spaceAfterPicture_) {
        spaceAfterPicture_ = false;
        if (token.kind != RTFTokenKind::GroupEnd)
            text(" ");
    }
    if (ignorable_ && token.kind != RTFTokenKind::ControlWord) {
        ignorable_ = false;
        current_.setDiscardText(true);
    }
    switch (token.kind) {
    case RTFTokenKind::GroupStart:
        openGroup();
        break;
    case RTFTokenKind::GroupEnd:
        closeGroup();
        break;
    case RTFTokenKind::ControlWord:
        controlWord(token);
        break;
    case RTFTokenKind::ControlSymbol:
        controlSymbol(token.symbol);
        break;
    case RTFTokenKind::HexByte:
        pendingBytes_.push_back(static_cast<char>(token.byte));
        break;
    case RTFTokenKind::Binary:
        if (current_.destination() == RTFDestination::Picture && !current_.discardText())
            picture_.binary.append(token.text);
        break;
    case RTFTokenKind::Text:
        text(token.text);
        break;
    case RTFTokenKind::End:
        break;
    }
}

void RTFReaderParser::openGroup()
{
    flushSurrogate();
    if (stack_.size() >= MaximumGroupDepth) {
        ++surplusDepth_;
        return;
    }
    stack_.push_back(std::move(current_));
    current_ = stack_.back(); // a copy, without the cached attributes
}

void RTFReaderParser::closeGroup()
{
    flushSurrogate();
    if (surplusDepth_ > 0) {
        --surplusDepth_;
        return;
    }
    if (stack_.empty())
        return; // a surplus "}" at the outermost level keeps the formatting in force
    if (current_.destination() == stack_.back().destination()) {
        // Most groups: only the enclosing state comes back.
        current_ = std::move(stack_.back());
        stack_.pop_back();
    } else {
        KUIRTFReaderState finished = std::move(current_);
        current_ = std::move(stack_.back());
        stack_.pop_back();
        finishDestination(finished);
        if (finished.destination() == RTFDestination::Picture)
            closedObject_ = ClosedObject::Picture;
    }
    if (ruleDepth_ > stack_.size()) {
        ruleDepth_ = 0;
        closedObject_ = ClosedObject::Rule;
    }
}

void RTFReaderParser::skipCurrentGroup()
{
    if (stack_.empty() && surplusDepth_ == 0) {
        current_.setDiscardText(true); // the outermost group cannot be skipped: discard instead
        return;
    }
    tokenizer_.skipGroup();
    closeGroup();
}

void RTFReaderParser::controlWord(const RTFToken& token)
{
    const bool ignorable = ignorable_;
    ignorable_ = false;
    const RTFControlWord* word = findControlWord(token.text, token.nameHash);
    if (!word) {
        if (ignorable)
            skipCurrentGroup(); // "{\*\unknown ...}": the whole group goes
        return;
    }
    if (ignorable && word->kind != RTFControlKind::Destination)
        current_.setDiscardText(true);
    switch (word->kind) {
    case RTFControlKind::Flag:
        flag(*word);
        break;
    case RTFControlKind::Value:
        if (word->action == RTFAction::UnicodeCharacter && !token.parameter)
            break; // "\u" without its number
        value(*word, token.parameter.value_or(word->value));
        break;
    case RTFControlKind::Toggle:
        toggle(*word, !token.parameter || *token.parameter != 0);
        break;
    case RTFControlKind::Symbol: {
        const char16_t character = static_cast<char16_t>(word->value);
        appendText(std::u16string_view(&character, 1));
        break;
    }
    case RTFControlKind::Destination:
        startDestination(*word);
        break;
    }
}

void RTFReaderParser::controlSymbol(char symbol)
{
    switch (symbol) {
    case '*':
        ignorable_ = true;
        break;
    case '~':
        appendText(u"\u00A0"); // non-breaking space
        break;
    case '_':
        appendText(u"\u2011"); // non-breaking hyphen
        break;
    case '-':
        break; // optional hyphen: shown only at a line break, which the text does not have
    case '\'':
        break; // "\'" without hexadecimal digits
    default:
        if (static_cast<unsigned char>(symbol) < 0x80) {
            const char16_t character = static_cast<char16_t>(symbol);
            appendText(std::u16string_view(&character, 1));
        }
        break;
    }
}

void RTFReaderParser::text(std::string_view raw)
{
    if (current_.discardText())
        return;
    switch (current_.destination()) {
    case RTFDestination::FontTable:
    case RTFDestination::ColorTable:
        tableText(raw);
        break;
    case RTFDestination::Picture:
        // Hexadecimal picture data; white space and line breaks between the digits are skipped.
        for (const char c : raw) {
            if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
                picture_.hex.push_back(c);
        }
        break;
    case RTFDestination::AnnotationsSidecar:
        // The payload runs to the end of its line: the first piece of text.
        if (!sidecarRead_) {
            sidecarRead_ = true;
            for (const char c : raw) {
                if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))
                    sidecarHex_.push_back(c);
            }
        }
        break;
    case RTFDestination::Discard:
    case RTFDestination::ListTable:
    case RTFDestination::ShapePicture:
    case RTFDestination::ParagraphNumbering:
        break;
    default:
        if (!appendToLastRun(raw))
            appendText(decodeRaw(raw));
        break;
    }
}

void RTFReaderParser::flushBytes()
{
    if (pendingBytes_.empty())
        return;
    int codePage = current_.codePage();
    if (current_.destination() == RTFDestination::FontTable)
        codePage = foundation::codePageForCharset(current_.fontCharacterSet()).value_or(ansiCodePage_);
    const std::u16string decoded = decodeBytes(pendingBytes_, codePage);
    pendingBytes_.clear();
    appendText(decoded);
}

// ---- Output ------------------------------------------------------------------------------------

std::u16string_view RTFReaderParser::decodeRaw(std::string_view raw)
{
    // Most text is ASCII: widened into one buffer that every piece of text reuses.
    decoded_.resize(raw.size());
    if (foundation::widenASCII(raw, decoded_.data()) == raw.size())
        return decoded_;
    // The caller gives UTF-8; raw 8-bit text that is not UTF-8 is in the current code page.
    if (std::optional<std::u16string> text = foundation::strictUtf16(raw))
        decoded_ = std::move(*text);
    else
        decoded_ = decodeBytes(raw, current_.codePage());
    return decoded_;
}

bool RTFReaderParser::appendToLastRun(std::string_view raw)
{
    // Everything appendText and appendBody would do besides appending: a pending surrogate or
    // list marker, an attachment, a footnote table or a link, or attributes not yet built or
    // not those of the last run.
    if (current_.destination() != RTFDestination::Body || pendingHighSurrogate_ != 0 || markerAwaitsList_ ||
        pendingAttachment_ || footnoteTable_ != 0 || (current_.link() && linkURL_) || !lastAttributes_ ||
        current_.cachedAttributes() != lastAttributes_.get())
        return false;
    const std::size_t start = text_.size();
    text_.resize(start + raw.size());
    if (foundation::widenASCII(raw, text_.data() + start) == raw.size())
        return true;
    text_.resize(start);
    return false;
}

std::u16string RTFReaderParser::decodeBytes(std::string_view bytes, int codePage)
{
    if (codePage == 1252)
        return foundation::decodeWindows1252(bytes);
    auto found = decoders_.find(codePage);
    if (found == decoders_.end())
        found = decoders_.emplace(codePage, foundation::CodePageDecoder(codePage)).first;
    return found->second.decode(bytes);
}

void RTFReaderParser::appendText(std::u16string_view text)
{
    flushSurrogate();
    if (current_.discardText() || text.empty())
        return;
    switch (current_.destination()) {
    case RTFDestination::Body:
        appendBody(text);
        break;
    case RTFDestination::ListText:
    case RTFDestination::NumberText:
        // The marker text of a list item is replaced by one U+FEFF that carries its marks. Word
        // processors write the marker before the paragraph's list words ("{\listtext 1.\tab}
        // \pard\ls1\ilvl1 Item"), where the list and level of the paragraph before are still
        // in force: the marker waits for the paragraph's text, which knows its own. A paragraph
        // numbered the older way ("\pntext") gets its list from the numbering group after it.
        if (listTypes_.empty() && current_.destination() == RTFDestination::ListText)
            appendBody(text);
        else
            markerAwaitsList_ = true;
        break;
    case RTFDestination::FontTable:
    case RTFDestination::LevelMarker:
    case RTFDestination::PageHeader:
    case RTFDestination::PageFooter:
    case RTFDestination::Footnote:
    case RTFDestination::Annotation:
    case RTFDestination::AnnotationAuthor:
    case RTFDestination::FieldInstruction:
    case RTFDestination::NisusFileName:
    case RTFDestination::NeXTGraphic:
        buffer(current_.destination()).append(text);
        break;
    default:
        break;
    }
}

void RTFReaderParser::appendUnicodeUnit(char16_t unit)
{
    if (foundation::isHighSurrogate(unit)) {
        flushSurrogate();
        pendingHighSurrogate_ = unit;
        return;
    }
    if (foundation::isLowSurrogate(unit)) {
        if (pendingHighSurrogate_ == 0) {
            appendText(u"\uFFFD");
            return;
        }
        const char16_t pair[2] = {pendingHighSurrogate_, unit};
        pendingHighSurrogate_ = 0;
        appendText(std::u16string_view(pair, 2));
        return;
    }
    const char16_t character = unit;
    appendText(std::u16string_view(&character, 1));
}

void RTFReaderParser::flushSurrogate()
{
    if (pendingHighSurrogate_ == 0)
        return;
    pendingHighSurrogate_ = 0;
    appendText(u"\uFFFD"); // a lone high surrogate
}

bool RTFReaderParser::endsWithMarker() const
{
    return !text_.empty() && text_.back() == u'\uFEFF';
}

// One U+FEFF for a list marker's text, however many pieces that text comes in.
void RTFReaderParser::appendMarkerCharacter()
{
    if (!endsWithMarker())
        appendBody(u"\uFEFF");
}

// The marker of a list item whose list words came after it: it is written now, as a marker of
// the list the paragraph is in (or as a plain marker when the paragraph is in none).
void RTFReaderParser::appendAwaitedMarker()
{
    markerAwaitsList_ = false;
    if (current_.listID() == 0 || endsWithMarker()) {
        appendMarkerCharacter();
        return;
    }
    // The marker takes the paragraph's formatting and list, but not a link or a picture that
    // begins the paragraph's text.
    KUIRTFReaderState paragraph = current_;
    foundation::ObjectPtr pending = std::move(pendingAttachment_);
    pendingAttachment_.reset();
    current_.setListPrefix(true);
    current_.setLink(false);
    appendBody(u"\uFEFF");
    current_ = std::move(paragraph);
    pendingAttachment_ = std::move(pending);
}

void RTFReaderParser::appendBody(std::u16string_view text)
{
    if (markerAwaitsList_)
        appendAwaitedMarker();
    const DictionaryPtr& cached = current_.stringAttributes(*this);
    const Sharing sharing = current_.attributesHaveListMarks() ? Sharing::Own : Sharing::Keyed;
    const bool linked = current_.link() && linkURL_;
    if (!pendingAttachment_ && footnoteTable_ == 0 && !linked) {
        appendRun(text, cached, sharing);
        return;
    }
    // The values of the parse are added to each run, never to the state's cached attributes, so
    // that a run built from the cache still takes a pending attachment.
    Dictionary dictionary = *cached;
    if (linked)
        dictionary[RVLinkAttribute] = linkURL_;
    if (footnoteTable_ != 0)
        dictionary[RVTextIsFootnoteTableAttribute] = footnoteTable_ == 1 ? "1" : "-1";
    if (pendingAttachment_) {
        foundation::ObjectPtr attachment = std::move(pendingAttachment_);
        pendingAttachment_.reset();
        const PendingKind kind = text.empty() && pendingKind_ == PendingKind::File ? PendingKind::Image : pendingKind_;
        if (kind == PendingKind::Image) {
            Dictionary withAttachment = dictionary;
            withAttachment[NSAttachmentAttributeName] = attachment;
            appendRun(u"\uFEFF", std::make_shared<const Dictionary>(std::move(withAttachment)));
        } else if (kind == PendingKind::Note) {
            // The note's character continues the text before it.
            Dictionary before = lastAttributes_ ? *lastAttributes_ : Dictionary{};
            before.erase(NSAttachmentAttributeName);
            before.erase(kCTRunDelegateAttributeName);
            before.erase(RVFieldAttribute);
            before[NSAttachmentAttributeName] = attachment;
            appendRun(u"\uFEFF", std::make_shared<const Dictionary>(std::move(before)));
        } else {
            dictionary[NSAttachmentAttributeName] = attachment;
        }
    }
    appendRun(text, std::make_shared<const Dictionary>(std::move(dictionary)), Sharing::Fresh);
}

void RTFReaderParser::appendRun(std::u16string_view text, const DictionaryPtr& attributes, Sharing sharing)
{
    if (text.empty())
        return;
    if (attributes != lastAttributes_) {
        DictionaryPtr shared = sharedDictionary(attributes, sharing);
        if (runs_.empty() || runs_.back().attributes != shared)
            runs_.push_back(Run{text_.size(), std::move(shared)});
        lastAttributes_ = attributes;
    }
    text_.append(text);
}

RTFReaderParser::DictionaryPtr RTFReaderParser::sharedDictionary(const DictionaryPtr& attributes, Sharing sharing)
{
    if (sharing != Sharing::Fresh)
        return attributes;
    std::size_t hash = attributes->size();
    for (const auto& [name, value] : *attributes)
        hash = foundation::hashCombine(hash, foundation::hashCombine(std::hash<std::string_view>{}(name), value.hash()));
    // Only the first few dictionaries of one hash are kept: list objects hash by value but are
    // equal only to themselves, so every list item's attributes would otherwise join one chain.
    const DictionaryPtr* found = nullptr;
    std::size_t seen = 0;
    for (auto at = sharedByContent_.find(hash);
         at != sharedByContent_.end() && at->first == hash && seen < MaximumSameHash; ++at, ++seen) {
        if (*at->second == *attributes) {
            found = &at->second;
            break;
        }
    }
    const DictionaryPtr shared = found ? *found : attributes;
    if (!found && seen < MaximumSameHash)
        sharedByContent_.emplace(hash, attributes);
    return shared;
}

void RTFReaderParser::appendFormFeed(std::string_view attribute)
{
    flushSurrogate();
    appendRun(u"\f", std::make_shared<const Dictionary>(Dictionary{{std::string(attribute), true}}));
}

void RTFReaderParser::placePendingAttachment()
{
    if (pendingAttachment_)
        appendBody(u"");
}

RTFReaderParser::DictionaryPtr& RTFReaderParser::markedAttributes(const DictionaryPtr& keyed, const RTFListMarks& marks)
{
    // The marker and the text of each further item of a list carry the same marks (the list
    // objects of that list), so a handful of recent slots find nearly all of them.
    const auto matches = [&](const MarkedEntry& entry) {
        if (entry.keyed != keyed || entry.count != marks.count || !entry.attributes)
            return false;
        for (std::size_t i = 0; i < marks.count; ++i) {
            if (entry.names[i] != marks.entries[i].first)
                return false;
            const auto held = entry.attributes->find(marks.entries[i].first);
            if (held == entry.attributes->end() || !(held->second == *marks.entries[i].second))
                return false;
        }
        return true;
    };
    if (MarkedEntry* entry = marked_.find(matches))
        return entry->attributes;
    MarkedEntry& entry = marked_.remember({keyed, {}, marks.count, nullptr});
    for (std::size_t i = 0; i < marks.count; ++i)
        entry.names[i] = marks.entries[i].first;
    return entry.attributes;
}

RTFReaderParser::DictionaryPtr& RTFReaderParser::sharedAttributes(const RTFRunKey& key)
{
    if (lastKey_ && lastKey_->key == key)
        return lastKey_->attributes;
    // Kept at most half full, so that probes stay short.
    if (2 * (keys_.size() + 1) > keyIndex_.size()) {
        keyIndex_.assign(std::max<std::size_t>(1024, 2 * keyIndex_.size()), 0);
        const std::size_t mask = keyIndex_.size() - 1;
        for (std::size_t entry = 0; entry < keys_.size(); ++entry) {
            std::size_t i = keys_[entry].hash & mask;
            while (keyIndex_[i] != 0)
                i = (i + 1) & mask;
            keyIndex_[i] = std::uint64_t{keys_[entry].hash} << 32 | (entry + 1);
        }
    }
    const auto hash = static_cast<std::uint32_t>(RTFRunKeyHash{}(key));
    const std::size_t mask = keyIndex_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = keyIndex_[i];
        if (slot == 0) {
            keys_.push_back(KeyEntry{key, hash, nullptr});
            keyIndex_[i] = std::uint64_t{hash} << 32 | keys_.size();
            lastKey_ = &keys_.back();
            return lastKey_->attributes;
        }
        if (static_cast<std::uint32_t>(slot >> 32) == hash) {
            KeyEntry& entry = keys_[static_cast<std::uint32_t>(slot) - 1];
            if (entry.key == key) {
                lastKey_ = &entry;
                return entry.attributes;
            }
        }
    }
}

FontPtr RTFReaderParser::fontFor(std::int32_t fontNumber, double size, bool bold, bool italic)
{
    const auto key = std::make_tuple(fontNumber, size, bold, italic);
    if (auto found = fonts_.find(key); found != fonts_.end())
        return found->second;
    std::string name = "Helvetica";
    if (auto entry = fontTable_.find(fontNumber); entry != fontTable_.end() && !entry->second.name.empty())
        name = entry->second.name;
    if (name == "Chalkboard")
        name = "ChalkboardSE-Regular";
    const std::uint32_t traits = (bold ? graphics::FontTrait::Bold : 0u) | (italic ? graphics::FontTrait::Italic : 0u);
    std::optional<graphics::UIFont> font = graphics::UIFont::fontWithName(name, size);
    if (!font) {
        font = graphics::UIFont::createWithName(name, size, traits); // keeps the document's name
    } else if (traits != 0 && (font->symbolicTraits() & traits) != traits) {
        graphics::UIFontDescriptor descriptor;
        descriptor.familyName = font->familyName();
        descriptor.symbolicTraits = font->symbolicTraits() | traits;
        std::optional<graphics::UIFont> variant = graphics::UIFont::fontWithDescriptor(
            descriptor, size, graphics::FontMatch::Family | graphics::FontMatch::Traits);
        font = variant ? *variant
                       : graphics::UIFont(font->familyName(), font->fontName(), size, font->symbolicTraits() | traits);
    }
    FontPtr result = std::make_shared<const graphics::UIFont>(std::move(*font));
    fonts_.emplace(key, result);
    return result;
}

} // namespace quill
