/*
 * Checks the RTF view controller without ever showing it: the document's factory makes it, zoom
 * percentages travel through the document's scale and back to it, and closing is followed in two
 * separate steps. The maker must be registered before the document is asked for a controller.
 */
#include "document/TextDocument.h"
#include "markdown/viewer/RTFTextViewController.h"

#include <gtest/gtest.h>

using namespace quill;

TEST(RTFTextViewController, TheDocumentsFactoryMakesItAndItsZoomIsTheDocumentsScale)
{
    installRTFTextViewController();
    auto document = std::make_shared<TextDocument>(platform::foundation::URL::fileURLWithPath("/tmp/tables.rtf"));
    auto controller = std::dynamic_pointer_cast<RTFTextViewController>(document->makeRTFViewController());
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->document(), document);
    EXPECT_EQ(document->currentTextViewController(), controller);
    EXPECT_EQ(controller->scale(), 1.0);
    EXPECT_FALSE(controller->isViewLoaded());
    document->setDocumentViewController(controller);

    // The zoom slice's percent goes through the document's scale to the view.
    const struct {
        double percent;
        double scale;
    } steps[] = {{150, 1.5}, {50, 0.5}, {0, 0.5}, {-20, 0.5}, {350, 3.5}};
    // The steps build on each other: 0 and -20 leave the 0.5 set by the row before them, while 350
    // gives 3.5 and is not held to the Markdown editor's limit of 3.
    for (const auto& step : steps) {
        controller->documentViewZoomModified(step.percent);
        EXPECT_EQ(document->scale(), step.scale) << step.percent;
        EXPECT_EQ(controller->scale(), step.scale) << step.percent;
    }

    // The document's close does not tell the native view; the framework's call does.
    auto item = controller->navigationItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(controller->navigationItem(), item);
    document->didClose();
    EXPECT_FALSE(controller->receivedDocumentDidClose());
    controller->documentDidClose();
    EXPECT_TRUE(controller->receivedDocumentDidClose());
    EXPECT_FALSE(controller->navigationItem());

    bool ran = false;
    controller->savePendingAnnotationsWithCompletion([&] { ran = true; });
    // Read straight after the call, so the completion has to run before the call returns.
    EXPECT_TRUE(ran);
    EXPECT_FALSE(controller->shouldForceDirtyDocument());
    setEditorMaker(EditorClass::RTFTextViewController, nullptr);
}
