#pragma once

#include "platform/web/PageEngine.h"

#include <webkit/webkit.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The parts of the WebKitGTK engine that stand on their own: page-message URLs, answers of
// scripts, the rules that limit file access, the "myFont" scheme, snapshots and printing.
namespace quill::platform::web {

// "rte:" and "x-twwebview:" URLs (scheme case ignored): page messages, never loaded.
bool isPageMessageURL(std::string_view url);
// Documents a frame makes for itself ("about:blank", "about:srcdoc").
bool isFrameInternalURL(std::string_view url);
// The text of a script's answer (see WebKitPageEngine).
ScriptResult scriptResultOf(JSCValue* value, const GError* error);
std::string terminationCause(WebKitWebProcessTerminationReason reason);

// The folder a file: base URL stands for (a URL ending in "/" is that folder, else its
// parent); nothing for other URLs.
std::optional<std::string> baseFolderOfURL(const std::string& url);
// The URL as WebKit writes it (a file: URL of a path with spaces gets them percent-encoded).
std::string normalizedURL(const std::string& url);

// Content-blocker rules (WebKit's JSON) that block every file: URL outside `folders`, and with
// `blockRemoteLoads` every network URL (http, https, ws, wss, ftp).
std::string fileAccessRulesJSON(const std::vector<std::string>& folders, bool blockRemoteLoads = false);
// Compiles the rules for `folders` (once per set of folders in a process) and hands them to
// `ready` on the main thread; nullptr with the reason when they could not be made.
void withFileAccessRules(const std::vector<std::string>& folders, bool blockRemoteLoads,
                         std::function<void(WebKitUserContentFilter* rules, const std::string& failure)> ready);

// True when `bytes` begin like a font file: TrueType, OpenType, a collection, WOFF or WOFF2.
bool isFontFileData(std::string_view bytes);
// Registers the "myfont" scheme on the default web context: a request is answered with the
// font file that DMWebView::fontFilePathForURL finds in the folders `foldersOfView` gives for
// the asking view, when the file is a font; otherwise with an error.
void registerFontScheme(std::function<std::vector<std::string>(WebKitWebView*)> foldersOfView);

void snapshotToPNG(WebKitWebView* view, const std::string& pngPath, PageEngine::Done done);
void printViewToPDF(WebKitWebView* view, const std::string& pdfPath, double widthPoints, double heightPoints, PageEngine::Done done);

} // namespace quill::platform::web
