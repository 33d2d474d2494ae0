/*
 * Turns text attachments into nested dictionaries and builds them back. A subclass starts from the
 * base dictionary and adds a "class" string, by which fromArchive() picks the type to create; that
 * type's own data is read first and the fields common to all types are assigned after it. Object
 * attachments also carry trees of parser nodes, written and read by recursion that passes a depth
 * along, and both directions stop at the same level. Sizes travel as text and are bounded on the
 * way in, since an archive may hold values archive() did not write.
 */
#include "rivlet/attachments/RVTextAttachment.h"
#include "rivlet/attachments/RVTextAttachmentSupport.h"

#include "platform/foundation/Format.h"
#include "rivlet/html/RVHTMLElement.h"

#include <charconv>
#include <vector>

namespace quill {

namespace fd = platform::foundation;
using platform::graphics::Size;
using platform::graphics::UIImage;
using namespace attachment_detail;

// ---- Archiving -------------------------------------------------------------------------------

namespace {

// The values of the "class" key; a plain attachment has none.
constexpr std::string_view ImageClassName = "RVImageTextAttachment";
constexpr std::string_view ObjectClassName = "RVObjectTextAttachment";
constexpr std::string_view VideoClassName = "RVVideoTextAttachment";
constexpr std::string_view IframeClassName = "RVIframeTextAttachment";

// The name parser text nodes have.
constexpr std::string_view TextNodeName = "#TEXT#";

// The pointer leads into the archive itself, so it holds only while the dictionary lives and the
// entry stays in place.
const fd::Value* archivedValue(const fd::Dictionary& archive, std::string_view key)
{
    auto found = archive.find(std::string(key));
    return found == archive.end() ? nullptr : &found->second;
}

// A missing key and a value that is not a string both give nullptr, so callers treat the two
// alike.
const std::string* archivedString(const fd::Dictionary& archive, std::string_view key)
{
    const fd::Value* value = archivedValue(archive, key);
    return value ? value->string() : nullptr;
}

// archivedSize splits on this brace and comma, with the width first; change the two functions
// together.
std::string archivedSizeText(Size size) { return fd::format("{%@, %@}", size.width, size.height); }

// "{width, height}"; a side that is missing or unreadable is 0, one out of range is bounded.
Size archivedSize(const fd::Dictionary& archive, std::string_view key)
{
    const std::string* found = archivedString(archive, key);
    if (!found)
        return {};
    std::string_view text = *found;
    double sides[2] = {0, 0};
    // For "{300, 200}" this starts at index 1 and reads 300, finds the comma at 4, goes on at
    // index 6 and reads 200 up to the brace.
    std::size_t position = text.find_first_not_of("{ ");
    for (double& side : sides) {
        // npos is larger than any size, so this also ends the loop for empty text and for nothing
        // but spaces after the comma.
        if (position >= text.size())
            break;
        // On failure from_chars leaves `side` as it was, so an unreadable side keeps its 0 and the
        // other one is still read.
        std::from_chars(text.data() + position, text.data() + text.size(), side);
        position = text.find(',', position);
        position = position == std::string_view::npos ? text.size() : text.find_first_not_of(' ', position + 1);
    }
    // from_chars also accepts "inf" and "nan" as well as negative numbers, so the sides must be
    // bounded before layout code sees them.
    return {sanitizedSide(sides[0]), sanitizedSide(sides[1])};
}

fd::Dictionary archivedAttributes(const RVHTMLAttributeMap& attributes)
{
    fd::Dictionary archive;
    for (const auto& [name, value] : attributes)
        archive[name] = value;
    return archive;
}

// The string values of an archived attribute dictionary; values of other kinds are dropped.
RVHTMLAttributeMap attributesFromArchive(const fd::Dictionary& archive, std::string_view key)
{
    RVHTMLAttributeMap attributes;
    const fd::Value* value = archivedValue(archive, key);
    // Without the key, or with a value that is not a dictionary, the map comes back empty.
    if (const fd::Dictionary* dictionary = value ? value->dictionary() : nullptr) {
        for (const auto& [name, entry] : *dictionary)
            if (const std::string* text = entry.string())
                attributes[name] = *text;
    }
    return attributes;
}

// `depth` counts from 1 for the attachment's own child nodes; children below
// MaxArchivedNodeDepth are left out, so that a hostile tree cannot exhaust the stack.
fd::Dictionary archivedNode(const RVHTMLParserNode& node, int depth)
{
    fd::Dictionary archive{
        {"name", std::string(node.name())},
        {"attributes", archivedAttributes(node.attributes())},
    };
    // "characters" is the key nodeFromArchive looks at first, so both kinds of text come back as
    // an RVHTMLParserTextNode.
    if (const auto* textNode = dynamic_cast<const RVHTMLParserTextNode*>(&node))
        archive["characters"] = textNode->characters();
    else if (node.name() == TextNodeName) // a text element keeps its text itself
        archive["characters"] = node.text();
    fd::Array children;
    // A node at the deepest level is still written, with an empty "childNodes"; only its children
    // are dropped. With a limit of 3, levels 1 to 3 are kept.
    if (depth < RVObjectTextAttachment::MaxArchivedNodeDepth) {
        for (const auto& child : node.childNodes())
            if (child)
                children.push_back(archivedNode(*child, depth + 1));
    }
    archive["childNodes"] = std::move(children);
    return archive;
}

// Declared ahead because nodesFromArchive and nodeFromArchive call each other.
std::shared_ptr<RVHTMLParserNode> nodeFromArchive(const fd::Dictionary& archive, int depth);

// The nodes of the archive's "childNodes"; entries that are not node dictionaries are skipped.
std::vector<std::shared_ptr<RVHTMLParserNode>> nodesFromArchive(const fd::Dictionary& archive, int depth)
{
    std::vector<std::shared_ptr<RVHTMLParserNode>> nodes;
    const fd::Value* value = archivedValue(archive, "childNodes");
    const fd::Array* entries = value ? value->array() : nullptr;
    // Reading checks the depth itself, as the archive may come from elsewhere. Using > here
    // matches the < in archivedNode: levels 1 to MaxArchivedNodeDepth survive both ways.
    if (!entries || depth > RVObjectTextAttachment::MaxArchivedNodeDepth)
        return nodes;
    for (const fd::Value& entry : *entries) {
        if (const fd::Dictionary* dictionary = entry.dictionary())
            if (auto node = nodeFromArchive(*dictionary, depth))
                nodes.push_back(std::move(node));
    }
    return nodes;
}

// A text node when the archive has characters, else a node with its name, attributes and
// children; nullptr without a name.
std::shared_ptr<RVHTMLParserNode> nodeFromArchive(const fd::Dictionary& archive, int depth)
{
    // Only the pointer is tested, so empty characters still make a text node. This has to come
    // before the name check, because text nodes are archived with a name too.
    if (const std::string* characters = archivedString(archive, "characters"))
        return std::make_shared<RVHTMLParserTextNode>(*characters);
    const std::string* name = archivedString(archive, "name");
    if (!name || name->empty())
        return nullptr;
    auto node = std::make_shared<RVHTMLParserNode>(*name, attributesFromArchive(archive, "attributes"));
    // The children sit one level below this node; passing `depth` unchanged would keep the limit
    // from ever being reached.
    for (const auto& child : nodesFromArchive(archive, depth + 1))
        node->addChildNode(child);
    return node;
}

} // namespace

// Writes no "class" key, which is how fromArchive() recognizes a plain attachment. Subclasses
// extend this dictionary, so a field added here reaches all of them.
fd::Dictionary RVTextAttachment::archive() const
{
    fd::Dictionary archive{
        {"displaySize", archivedSizeText(displaySize_)},
        {"originalSize", archivedSizeText(originalSize_)},
        {"maxImageSize", archivedSizeText(maxImageSize_)},
        {"attributes", archivedAttributes(attributes_)},
        {"verticalAlignment", verticalAlignment_},
        {"fileType", fileType_},
        {"fileInfo", fileInfo_},
    };
    // The URL and the contents are written only when set, so that an absent key reads back as
    // unset and not as an empty value.
    if (contentURL_)
        archive["contentURL"] = contentURL_->absoluteString();
    if (contents_)
        archive["contents"] = *contents_;
    return archive;
}

// An absent or unknown class name ends in the plain branch, so the result is never null and the
// shared fields are restored even for a kind not listed here.
std::shared_ptr<RVTextAttachment> RVTextAttachment::fromArchive(const fd::Dictionary& archive)
{
    const std::string* className = archivedString(archive, "class");
    const std::string_view kind = className ? std::string_view(*className) : std::string_view();
    std::shared_ptr<RVTextAttachment> attachment;
    if (kind == ImageClassName) {
        // The image is set before the archived sizes are assigned below, so those sizes replace
        // whatever the setter derives from the picture.
        auto image = std::make_shared<RVImageTextAttachment>();
        const fd::Value* bytes = archivedValue(archive, "image");
        if (const fd::Data* data = bytes ? bytes->data() : nullptr)
            image->setImage(UIImage::imageWithData(*data));
        attachment = std::move(image);
    } else if (kind == ObjectClassName) {
        auto object = std::make_shared<RVObjectTextAttachment>();
        // Level 1 matches the depth RVObjectTextAttachment::archive() starts with.
        object->setChildNodes(nodesFromArchive(archive, 1));
        attachment = std::move(object);
    } else if (kind == VideoClassName) {
        attachment = std::make_shared<RVVideoTextAttachment>();
    } else if (kind == IframeClassName) {
        attachment = std::make_shared<RVIframeTextAttachment>();
    } else {
        attachment = std::make_shared<RVTextAttachment>();
    }

    // Set directly rather than through the setters, which would derive sizes again.
    attachment->displaySize_ = archivedSize(archive, "displaySize");
    // A size that is missing or not a string becomes an empty size here, replacing what the
    // constructor or setImage left.
    attachment->originalSize_ = archivedSize(archive, "originalSize");
    attachment->maxImageSize_ = archivedSize(archive, "maxImageSize");
    if (const std::string* url = archivedString(archive, "contentURL"))
        attachment->contentURL_ = URL::URLWithString(*url);
    // Contents of another kind than data are ignored, leaving the field unset.
    if (const fd::Value* contents = archivedValue(archive, "contents"); contents && contents->data())
        attachment->contents_ = *contents->data();
    attachment->attributes_ = attributesFromArchive(archive, "attributes");
    if (const fd::Value* alignment = archivedValue(archive, "verticalAlignment")) {
        // An integer outside Baseline to Bottom falls back to Baseline, so later code meets only
        // known alignments. Without the key the constructor's value stays.
        const std::int64_t value = alignment->integerValue();
        attachment->verticalAlignment_ = value >= Baseline && value <= Bottom ? value : Baseline;
    }
    if (const std::string* type = archivedString(archive, "fileType"))
        attachment->fileType_ = *type;
    if (const std::string* info = archivedString(archive, "fileInfo"))
        attachment->fileInfo_ = *info;
    return attachment;
}

fd::Dictionary RVImageTextAttachment::archive() const
{
    // The qualified call runs the base version; an unqualified one would call this method again
    // without end.
    fd::Dictionary archive = RVTextAttachment::archive();
    archive["class"] = std::string(ImageClassName);
    // Pixels are stored as PNG. Without pixels, or when encoding yields nothing, the original
    // bytes are stored instead; if those are empty too, the "image" key is left out and
    // fromArchive() sets no image.
    if (auto picture = image()) {
        // A GIF kept as bytes has no pixels to encode; its own bytes decode back the same way.
        std::optional<Data> png = picture->hasPixels() ? picture->dataForPNGRepresentation() : std::nullopt;
        if (png)
            archive["image"] = std::move(*png);
        else if (!picture->originalData().empty())
            archive["image"] = picture->originalData();
    }
    return archive;
}

fd::Dictionary RVObjectTextAttachment::archive() const
{
    fd::Dictionary archive = RVTextAttachment::archive();
    archive["class"] = std::string(ObjectClassName);
    fd::Array nodes;
    // Null entries are skipped, so the restored list can be shorter than the original one.
    for (const auto& node : childNodes_)
        if (node)
            nodes.push_back(archivedNode(*node, 1));
    archive["childNodes"] = std::move(nodes);
    return archive;
}

// Adds only the class name: it is all fromArchive() needs to create the right type, and the rest
// comes from the base dictionary.
fd::Dictionary RVVideoTextAttachment::archive() const
{
    fd::Dictionary archive = RVTextAttachment::archive();
    archive["class"] = std::string(VideoClassName);
    return archive;
}

fd::Dictionary RVIframeTextAttachment::archive() const
{
    fd::Dictionary archive = RVTextAttachment::archive();
    archive["class"] = std::string(IframeClassName);
    return archive;
}

} // namespace quill
