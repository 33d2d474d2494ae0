#include "document/DocumentStandInViewController.h"

#include "document/TextDocument.h"
#include "platform/foundation/Unicode.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KUIDocumentNavigationItem.h"
#include "platform/ui/Localization.h"
#include "rivlet/html/RVHTMLAttributedStringBuilder.h"

namespace quill {

namespace fd = quill::platform::foundation;
namespace ui = quill::platform::ui;
using ui::NSLocalizedString;

namespace {

// The stand-in's view: the notice above the text, as GTK lays them out.
class StandInView : public ui::UIView {
public:
    StandInView(const std::string& notice, const std::shared_ptr<ui::UITextView>& text)
    {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        GtkWidget* label = gtk_label_new(nullptr);
        gtk_label_set_text(GTK_LABEL(label), notice.c_str());
        gtk_label_set_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_widget_set_margin_start(label, 12);
        gtk_widget_set_margin_end(label, 12);
        gtk_widget_set_margin_top(label, 8);
        gtk_widget_set_margin_bottom(label, 8);
        gtk_widget_add_css_class(label, "dim-label");
        gtk_box_append(GTK_BOX(box), label);
        gtk_box_append(GTK_BOX(box), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
        gtk_widget_set_vexpand(text->widget(), TRUE);
        gtk_box_append(GTK_BOX(box), text->widget());
        text->setHostResponder(this);
        setContentWidget(box);
    }
};

std::string kindName(const TextDocument& document)
{
    if (document.isMDDocument())
        return "Markdown";
    if (document.isTeXDocument())
        return "TeX";
    if (document.isTXTDocument())
        return "plain-text";
    if (document.isLKOutlineDocument())
        return "LK outline";
    if (document.isLKTextDocument())
        return "LK text";
    if (document.isHTMLDocument())
        return "HTML";
    return "rich-text";
}

} // namespace

std::string DocumentStandInViewController::displayedText(const TextDocument& document)
{
    const std::string& text = document.text();
    if (document.isMDDocument() || document.isTeXDocument() || document.isTXTDocument() || text.empty())
        return text;
    auto attributed = initWithHTMLData(text);
    return attributed ? fd::utf8(attributed->string()) : std::string();
}

void DocumentStandInViewController::loadView()
{
    auto document = std::dynamic_pointer_cast<TextDocument>(this->document());
    textView_ = std::make_shared<ui::UITextView>();
    textView_->setEditable(false);
    std::string notice = NSLocalizedString("Read-only view: there is no editor for documents of this kind yet.", "");
    if (document) {
        textView_->setMonospace(document->isMDDocument() || document->isTeXDocument() || document->isTXTDocument());
        textView_->setText(displayedText(*document));
        notice = NSLocalizedString("Read-only view: the editor for " + kindName(*document) + " documents is not available yet, so this window shows the text and changes nothing.", "");
    }
    setView(std::make_shared<StandInView>(notice, textView_));
}

void DocumentStandInViewController::viewDidAppear(bool)
{
    // A new blank document's window is ready: nothing will fill it in, so the one-shot setting
    // that an editor page would have consumed is reset here.
    auto defaults = fd::UserDefaults::standardUserDefaults();
    if (defaults->boolForKey("isNewBlankDocument")) {
        defaults->setBool(false, "isNewBlankDocument");
        defaults->synchronize();
    }
}

std::shared_ptr<ui::UINavigationItem> DocumentStandInViewController::navigationItem()
{
    if (!navigationItem_)
        navigationItem_ = platform::kestrin::KUIDocumentNavigationItem::initWithDocument(document());
    return navigationItem_;
}

} // namespace quill
