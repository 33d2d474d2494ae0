/*
 * Gives an export test a private place to run in. Constructing the sandbox makes three folders,
 * points TMPDIR and XDG_DATA_HOME at two of them and swaps the process-wide user defaults for a
 * set held in memory. Documents are then written into the third folder and come back as file items
 * that the export functions take. Environment and defaults are global state, so the sandbox has to
 * exist before the code under test reads them.
 */
#pragma once

// What the export tests share: a sandbox (temporary folder, document data, settings in memory)
// and documents written into it.

#include "TestSupport.h"

#include "platform/foundation/Compression.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/kestrin/KDSFileItem.h"

#include <fstream>
#include <memory>
#include <string>

namespace quill::test {

// Two 2 x 2 pictures (red, blue) as RTF picture groups.
inline const std::string RedPNG =
    "89504e470d0a1a0a0000000d4948445200000002000000020802000000fdd49a730000001049444154789c63f8cfc000440c100a001fee03fd8b5f14d40000000049454e44ae426082";
inline const std::string BluePNG =
    "89504e470d0a1a0a0000000d4948445200000002000000020802000000fdd49a730000000f49444154789c636060f80f46600a0017f603fd7eeb37f30000000049454e44ae426082";
// The group states a size of 2 by 2, so it fits the two pictures above and no other size.
inline std::string rtfPicture(const std::string& hex) { return "{\\pict\\pngblip\\picw2\\pich2 " + hex + "}"; }

class ExportSandbox {
public:
    ExportSandbox()
        : tmp_(folder_.file("tmp")), data_(folder_.file("data")), docs_(folder_.file("docs")),
          tmpEnv_("TMPDIR", tmp_.c_str()), dataEnv_("XDG_DATA_HOME", data_.c_str())
    {
        std::filesystem::create_directories(tmp_);
        std::filesystem::create_directories(data_);
        std::filesystem::create_directories(docs_);
        previous_ = platform::foundation::UserDefaults::standardUserDefaults();
        platform::foundation::UserDefaults::setStandardUserDefaults(platform::foundation::UserDefaults::inMemory());
    }
    ~ExportSandbox() { platform::foundation::UserDefaults::setStandardUserDefaults(previous_); }

    // Writes a document into the documents folder and answers its browser item.
    platform::kestrin::KDSFileItem document(const std::string& name, const std::string& bytes) const
    {
        const std::string path = docs_ + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before the item is made from its path.
        std::ofstream(path, std::ios::binary) << bytes;
        return platform::kestrin::KDSFileItem::itemWithPath(path);
    }
    platform::kestrin::KDSFileItem lkDocument(const std::string& name, const std::string& html) const
    {
        return document(name, platform::foundation::rawDeflate(html));
    }

    const std::string& tmp() const { return tmp_; }
    const std::string& docs() const { return docs_; }
    // Answers the path only; the constructor makes the data folder but not the two levels below
    // it.
    std::string documentData() const { return data_ + "/quillaria/DocumentData"; }
    const TemporaryFolder& folder() const { return folder_; }

private:
    // Declared first because the three paths are built from it, and they in turn are needed by the
    // environment members.
    TemporaryFolder folder_{"export"};
    std::string tmp_, data_, docs_;
    ScopedEnv tmpEnv_, dataEnv_;
    std::shared_ptr<platform::foundation::UserDefaults> previous_;
};

} // namespace quill::test
