// Page helpers of the editing pages: messages to the application, caret and selection,
// formatting, images and footnotes. On the content-editable page they act on the element
// "content"; on the rich-text component's pages on the component's document, and the top
// window's getSelection and rangy are pointed at it, so that the application's commands reach
// the edited text.

// --- Messages. Each is an "rte:" URL. The view's message channel keeps every one; without it
// they go as navigations, one after another, since a page keeps only the last of several
// navigations asked for at once.
var rteQueue = [];
var rteSending = false;
function rteSend(url) {
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.quillPageMessage;
  if (channel) {
    channel.postMessage(String(url));
    return;
  }
  rteQueue.push(url);
  if (!rteSending) rtePump();
}
function rtePump() {
  if (!rteQueue.length) {
    rteSending = false;
    return;
  }
  rteSending = true;
  window.location.href = rteQueue.shift();
  setTimeout(rtePump, 5);
}

// Every key the page has been given, in this window and the editing component's frame: the
// application compares it with the keys it sent, to know that the page has taken them all.
var quillKeyCount = 0;
function countKeys(target) {
  target.addEventListener('keydown', function () { quillKeyCount++; }, true);
}
countKeys(window);

var smartQuotesEnabled = false;
var selectionBookmark = null;
var textSelectionBookmark = null;
var wasWebEditorFocusedBeforePrompt = false;

// --- What is edited.
function editingEditor() {
  return (window.tinymce && tinymce.activeEditor && tinymce.activeEditor.getBody()) ? tinymce.activeEditor : null;
}
function editingDocument() {
  var editor = editingEditor();
  return editor ? editor.getDoc() : document;
}
function editingWindow() {
  var editor = editingEditor();
  return editor ? editor.getWin() : window;
}
function editingRoot() {
  var editor = editingEditor();
  if (editor) return editor.getBody();
  return document.getElementById('content') || document.body;
}
function editingSelection() {
  return editingWindow().getSelection();
}

// The rich-text component edits in a frame of its own: the top window's selection and rangy
// answer for that frame from now on.
var topGetSelection = window.getSelection.bind(window);
function attachToEditor(editor) {
  window.getSelection = function () {
    var e = editingEditor();
    return e ? e.getWin().getSelection() : topGetSelection();
  };
  if (window.rangy) {
    if (!rangy.initialized) rangy.init();
    var rangyGetSelection = rangy.getSelection;
    rangy.getSelection = function (win) {
      return rangyGetSelection(win || editingWindow());
    };
  }
}

// --- The content-editable page: its events.
var isScrolling = false;
var scrollQuietTimer = null;
function initXEditor() {
  var content = document.getElementById('content');
  if (!content || content.rteReady) return;
  content.rteReady = true;
  if (window.rangy && !rangy.initialized) rangy.init();
  content.addEventListener('keydown', function (event) {
    if (event.keyCode === 9 && !event.altKey && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      rteSend('rte://insertTabEvent');
      return;
    }
    rteSend('rte://onkeydownEvent');
  });
  content.addEventListener('input', function () { rteSend('rte://dirtyEvent'); });
  content.addEventListener('click', tapInContent);
  watchFootnotes(content);
  content.addEventListener('scroll', function () {
    if (!isScrolling) {
      isScrolling = true;
      rteSend('rte://startScrollEvent');
    }
    clearTimeout(scrollQuietTimer);
    scrollQuietTimer = setTimeout(function () {
      isScrolling = false;
      rteSend('rte://endScrollEvent_' + Math.round(content.scrollTop) + '_' + Math.round(content.scrollHeight));
    }, 100);
  });
  content.addEventListener('copy', function (event) {
    event.preventDefault();
    rteSend('rte://copyEventList');
  });
  content.addEventListener('cut', function (event) {
    event.preventDefault();
    rteSend('rte://cutEventList');
  });
}

// Reports the page's scroll numbers again (as a scroll's end does), for the page counter.
function updateEditorScrollOffsets() {
  var content = document.getElementById('content');
  if (!content) return;
  rteSend('rte://endScrollEvent_' + Math.round(content.scrollTop) + '_' + Math.round(content.scrollHeight));
}

// The application reads the text aloud, not the page: the page's speechSynthesis answers the
// application's reading (speaking while a reading is under way, paused or not).
var readingAloud = {speaking: false, paused: false, pending: false};
try {
  Object.defineProperty(window, 'speechSynthesis', {configurable: true, get: function () { return readingAloud; }});
} catch (e) {}
function setReadingAloud(speaking, paused) {
  readingAloud.speaking = !!speaking;
  readingAloud.paused = !!paused;
}

// A tap in the page: an image to edit, a link, a footnote or a comment.
function tapInContent(event) {
  var target = event.target;
  var x = Math.round(event.clientX), y = Math.round(event.clientY);
  var note = target.closest ? target.closest('object.footnote, object.annotation') : null;
  if (note && note.id) {
    var kind = note.classList.contains('footnote') ? 'showFootnote' : 'showAnnotation';
    rteSend('rte://' + kind + '#' + note.id + '_' + x + '_' + y);
    return;
  }
  if (target.tagName === 'IMG') {
    var images = editingRoot().getElementsByTagName('img');
    for (var i = 0; i < images.length; i++) images[i].id = images[i] === target ? 'vellumix_555' : 'vellumix_444';
    rteSend('rte://imageTouchedEvent');
    return;
  }
  rteSend('rte://noImageTouchedEvent');
  var link = target.closest ? target.closest('a[href]') : null;
  if (link) rteSend('rte://linkTouchedEvent#' + link.getAttribute('href'));
}

function addcss(css) {
  var style = document.createElement('style');
  style.textContent = css;
  document.head.appendChild(style);
}

// --- Caret and selection.
var savedCaretRange = null;
function saveCaretSelection() {
  var selection = editingSelection();
  savedCaretRange = selection.rangeCount ? selection.getRangeAt(0).cloneRange() : null;
  return savedCaretRange ? 'true' : 'false';
}
function restoreCaretSelection() {
  if (!savedCaretRange) return 'false';
  var selection = editingSelection();
  selection.removeAllRanges();
  selection.addRange(savedCaretRange);
  return 'true';
}
function caretRect() {
  var selection = editingSelection();
  if (!selection.rangeCount) return null;
  var range = selection.getRangeAt(0).cloneRange();
  range.collapse(true);
  var rect = range.getBoundingClientRect();
  if (!rect || (rect.top === 0 && rect.left === 0 && rect.height === 0)) {
    var node = range.startContainer.nodeType === 1 ? range.startContainer : range.startContainer.parentElement;
    rect = node ? node.getBoundingClientRect() : null;
  }
  return rect;
}
function getCaretEditorPosition() {
  var rect = caretRect();
  if (!rect) return '{0, 0}';
  return '{' + Math.round(rect.left) + ', ' + Math.round(rect.top) + '}';
}
function scrollToView() {
  var selection = editingSelection();
  if (!selection.rangeCount) return;
  var node = selection.getRangeAt(0).startContainer;
  var element = node.nodeType === 1 ? node : node.parentElement;
  if (element && element.scrollIntoView) element.scrollIntoView({block: 'nearest'});
}
function jumpCaretToTop() {
  var root = editingRoot();
  var range = editingDocument().createRange();
  range.setStart(root, 0);
  range.collapse(true);
  var selection = editingSelection();
  selection.removeAllRanges();
  selection.addRange(range);
  root.scrollTop = 0;
}
function moveCursorEndWord() {
  var selection = editingSelection();
  if (selection.modify) selection.modify('move', 'forward', 'word');
}
// Inserts HTML at the caret. The markup goes through a template element, so that no script
// in it runs; with `selectPastedContent` the inserted nodes end up selected.
function pasteHtmlAtCaret(html, selectPastedContent) {
  var doc = editingDocument();
  var selection = editingSelection();
  if (!selection.rangeCount) return false;
  var template = doc.createElement('template');
  template.innerHTML = html;
  var fragment = doc.importNode(template.content, true);
  var first = fragment.firstChild, last = fragment.lastChild;
  var component = editingEditor();
  if (component && !selectPastedContent) {
    // The component's own insertion: its model, its undo level, its change event.
    var box = doc.createElement('div');
    box.appendChild(fragment);
    if (first) component.insertContent(box.innerHTML);
    return true;
  }
  var range = selection.getRangeAt(0);
  range.deleteContents();
  if (!first) return true;
  // Through the editing command when it can, so that undo takes the insertion out again.
  if (!selectPastedContent) {
    var holder = doc.createElement('div');
    holder.appendChild(fragment);
    if (doc.execCommand('insertHTML', false, holder.innerHTML)) return true;
    fragment = doc.createDocumentFragment();
    while (holder.firstChild) fragment.appendChild(holder.firstChild);
  }
  range.insertNode(fragment);
  var after = doc.createRange();
  if (selectPastedContent) {
    after.setStartBefore(first);
    after.setEndAfter(last);
  } else {
    after.setStartAfter(last);
    after.collapse(true);
  }
  selection.removeAllRanges();
  selection.addRange(after);
  return true;
}
function getSelectionHtml() {
  var selection = editingSelection();
  var holder = editingDocument().createElement('div');
  for (var i = 0; i < selection.rangeCount; i++) holder.appendChild(selection.getRangeAt(i).cloneContents());
  return holder.innerHTML;
}
// The selection's rectangle, as the platform writes one: "{{x, y}, {width, height}}".
function getSelectionCoords() {
  var selection = editingSelection();
  var rect = selection.rangeCount ? selection.getRangeAt(0).getBoundingClientRect() : null;
  if (!rect) return '{{0, 0}, {0, 0}}';
  return '{{' + rect.left + ', ' + rect.top + '}, {' + rect.width + ', ' + rect.height + '}}';
}
function isALink() {
  var element = selectedElement();
  var link = element && element.closest ? element.closest('a[href]') : null;
  return link ? link.getAttribute('href') : '';
}

// The rich-text component writes an element's style from its own copy ("data-mce-style"):
// a style changed here is copied there too, so that it is saved.
function styleChanged(element) {
  if (element && element.hasAttribute && element.hasAttribute('data-mce-style'))
    element.setAttribute('data-mce-style', element.getAttribute('style') || '');
  return element;
}

// --- Formatting.
function selectedElement() {
  var selection = editingSelection();
  if (!selection.rangeCount) return null;
  var node = selection.getRangeAt(0).startContainer;
  var element = node.nodeType === 1 ? node : node.parentElement;
  return element && editingRoot().contains(element) ? element : null;
}
function selectedStyle() {
  var element = selectedElement() || editingRoot();
  return editingWindow().getComputedStyle(element);
}
// The block elements the selection touches; the edited root when there is none.
function selectedBlocks() {
  var selection = editingSelection();
  var root = editingRoot();
  var blocks = [];
  var isBlock = function (e) { return /^(P|DIV|LI|H[1-6]|BLOCKQUOTE|PRE|TD|TH)$/.test(e.tagName) && e !== root; };
  var blockOf = function (node) {
    var e = node.nodeType === 1 ? node : node.parentElement;
    while (e && e !== root && !isBlock(e)) e = e.parentElement;
    return e && e !== root ? e : null;
  };
  if (selection.rangeCount) {
    var range = selection.getRangeAt(0);
    var start = blockOf(range.startContainer);
    if (start) blocks.push(start);
    var all = root.querySelectorAll('p,div,li,h1,h2,h3,h4,h5,h6,blockquote,pre,td,th');
    for (var i = 0; i < all.length; i++)
      if (blocks.indexOf(all[i]) < 0 && range.intersectsNode(all[i]) && isBlock(all[i])) blocks.push(all[i]);
  }
  if (!blocks.length) blocks.push(document.getElementById('paragraph') || root);
  return blocks;
}
function changeFont(pixels) {
  var doc = editingDocument();
  doc.execCommand('styleWithCSS', false, false);
  doc.execCommand('fontSize', false, '7');
  var fonts = editingRoot().querySelectorAll('font[size="7"]');
  var spans = [];
  for (var i = 0; i < fonts.length; i++) {
    var span = doc.createElement('span');
    span.style.fontSize = Number(pixels) + 'px';
    while (fonts[i].firstChild) span.appendChild(fonts[i].firstChild);
    fonts[i].parentNode.replaceChild(span, fonts[i]);
    spans.push(span);
  }
  doc.execCommand('styleWithCSS', false, true);
  // The text that changed stays selected.
  if (spans.length) {
    var range = doc.createRange();
    range.setStartBefore(spans[0]);
    range.setEndAfter(spans[spans.length - 1]);
    range.setStart(spans[0], 0);
    var selection = editingSelection();
    selection.removeAllRanges();
    selection.addRange(range);
  }
}
function getCurrentFontSize() {
  return Math.round(parseFloat(selectedStyle().fontSize) || 0);
}
function increaseFontSize() {
  changeFont(getCurrentFontSize() + 1);
}
function getFontFamilies() {
  var element = selectedElement();
  return element ? editingWindow().getComputedStyle(element).fontFamily || '' : '';
}
function numberOf(value, fallback) {
  var n = parseFloat(value);
  return isNaN(n) ? fallback : n;
}
function getCurrentLineSpacing() {
  var style = selectedStyle();
  if (style.lineHeight === 'normal') return 1;
  return Math.round(numberOf(style.lineHeight, 0) / numberOf(style.fontSize, 1) * 100) / 100;
}
function getCurrentParagraphSpacing() { return numberOf(editingWindow().getComputedStyle(selectedBlocks()[0]).marginBottom, 0); }
function getCurrentParagraphSpacingBefore() { return numberOf(editingWindow().getComputedStyle(selectedBlocks()[0]).marginTop, 0); }
function getCurrentFirstLineIndent() {
  return Math.round(numberOf(editingWindow().getComputedStyle(selectedBlocks()[0]).textIndent, 0) / 37.795 * 100) / 100;
}
// Whether the selection holds what its text does not carry: pictures, notes, comments, rules.
// The text node and offset of the first character after the end of `range`; null at the end.
function textPointAfter(range) {
  var node = range.endContainer, offset = range.endOffset;
  if (node.nodeType === 3 && offset < node.data.length) return [node, offset];
  var from = node.nodeType === 3 ? null : node.childNodes[offset];
  if (!from) {
    from = node;
    while (from && !from.nextSibling) from = from.parentNode;
    if (!from) return null;
    from = from.nextSibling;
  }
  if (from.nodeType === 3 && from.data.length) return [from, 0];
  var walker = from.ownerDocument.createTreeWalker(from.ownerDocument.body, NodeFilter.SHOW_TEXT);
  walker.currentNode = from;
  var text = walker.nextNode();
  while (text && !text.data.length) text = walker.nextNode();
  return text ? [text, 0] : null;
}

// Whether a plain space follows the selection (asked before the selection's text is replaced).
function spaceAfterSelection() {
  var selection = editingSelection();
  if (!selection.rangeCount) return 'NO';
  var point = textPointAfter(selection.getRangeAt(0));
  return point && point[0].data.charAt(point[1]) === ' ' ? 'YES' : 'NO';
}

// After a replacement that had a plain space after it: the engine turns that space into a
// non-breaking one to keep it visible beside the new markup; between two words it is plain again.
function restoreSpaceAfterCaret() {
  var selection = editingSelection();
  if (!selection.rangeCount) return 'NO';
  var point = textPointAfter(selection.getRangeAt(0));
  if (!point || point[0].data.charAt(point[1]) !== '\u00A0') return 'NO';
  var next = point[0].data.charAt(point[1] + 1);
  if (!next || /\s/.test(next)) return 'NO';
  point[0].replaceData(point[1], 1, ' ');
  return 'YES';
}

function selectionHasObjects() {
  var selection = editingSelection();
  if (!selection.rangeCount || selection.isCollapsed) return 'NO';
  var fragment = selection.getRangeAt(0).cloneContents();
  return fragment.querySelector('img,object,hr,video,audio,iframe,canvas,svg,table') ? 'YES' : 'NO';
}
function modifyBlocks(change) {
  selectedBlocks().forEach(function (block) { change(block); styleChanged(block); });
  rteSend('rte://dirtyEvent');
}
function modifyLineSpacing(value) { modifyBlocks(function (b) { b.style.lineHeight = String(Number(value)); }); }
function modifyParagraphSpacing(value) { modifyBlocks(function (b) { b.style.marginBottom = Number(value) + 'px'; }); }
function modifyParagraphSpacingBefore(value) { modifyBlocks(function (b) { b.style.marginTop = Number(value) + 'px'; }); }
function modifyLeftIndent(step) {
  modifyBlocks(function (b) { b.style.marginLeft = Math.max(0, numberOf(b.style.marginLeft, 0) + Number(step)) + 'px'; });
}
function modifyFirstLineIndent(cm) { modifyBlocks(function (b) { b.style.textIndent = Number(cm) + 'cm'; }); }
function modifyLanguageDirection(direction) {
  var dir = direction === 'rtl' ? 'rtl' : 'ltr';
  modifyBlocks(function (b) { b.setAttribute('dir', dir); b.style.direction = dir; });
}
function whiteSpacePreWrapOff() {
  var all = editingRoot().querySelectorAll('[style]');
  for (var i = 0; i < all.length; i++)
    if (all[i].style.whiteSpace === 'pre-wrap') all[i].style.whiteSpace = '';
}
function makeObjectsEditable(editable) {
  var value = editable === true || editable === 'true' ? 'true' : 'false';
  var objects = editingRoot().querySelectorAll('object.footnote, object.annotation');
  for (var i = 0; i < objects.length; i++) {
    var holder = objects[i].closest('span') || objects[i];
    holder.setAttribute('contenteditable', value);
  }
}
// Footnote and comment objects carry their text in data attributes; nothing they name is
// loaded, so attributes that would load something go.
function stripRTFfromObjects() {
  var objects = editingRoot().querySelectorAll('object');
  for (var i = 0; i < objects.length; i++)
    ['data', 'type', 'codebase', 'classid', 'archive'].forEach(function (a) { objects[i].removeAttribute(a); });
}

// --- Footnotes.
function footnotes() { return editingRoot().querySelectorAll('object.footnote'); }
function updateFootnoteIndex() {
  var notes = footnotes();
  for (var i = 0; i < notes.length; i++) notes[i].textContent = '\uFEFF[' + (i + 1) + ']';
  return notes.length;
}
// Footnote numbers follow every change that adds or removes a footnote: typing, cut, paste,
// drop, undo and redo alike.
function hasFootnoteIn(nodes) {
  for (var i = 0; i < nodes.length; i++) {
    var n = nodes[i];
    if (n.nodeType === 1 && (n.matches('object.footnote') || n.querySelector('object.footnote'))) return true;
  }
  return false;
}
// A note's marker goes as a whole: Backspace or Delete beside it (invisible characters
// aside) selects the marker and deletes it through the editing command, so that undo brings it
// back whole and the numbers follow.
function isInvisible(text) { return /^[\uFEFF]*$/.test(text); }
function markerBeside(root, backward) {
  var doc = root.ownerDocument, selection = doc.defaultView.getSelection();
  if (!selection.rangeCount || !selection.isCollapsed) return null;
  var node = selection.anchorNode, offset = selection.anchorOffset, candidate = null;
  if (node.nodeType === 3) {
    var text = node.data;
    if (!isInvisible(backward ? text.slice(0, offset) : text.slice(offset))) return null;
  } else {
    candidate = backward ? (offset > 0 ? node.childNodes[offset - 1] : null) : node.childNodes[offset] || null;
  }
  if (!candidate) {
    for (var up = node; up && up !== root && !candidate; up = up.parentNode)
      candidate = backward ? up.previousSibling : up.nextSibling;
  }
  while (candidate && candidate.nodeType === 3 && isInvisible(candidate.data))
    candidate = backward ? candidate.previousSibling : candidate.nextSibling;
  if (!candidate || candidate.nodeType !== 1 || !root.contains(candidate)) return null;
  var object = candidate.matches('object.footnote, object.annotation') ? candidate : candidate.querySelector('object.footnote, object.annotation');
  if (!object) return null;
  var visible = function (n) { return n.textContent.replace(/[\uFEFF\s]/g, ''); };
  if (visible(candidate) !== visible(object)) return null;
  var range = doc.createRange();
  if (backward) {
    range.setStartBefore(candidate);
    range.setEnd(selection.anchorNode, selection.anchorOffset);
  } else {
    range.setStart(selection.anchorNode, selection.anchorOffset);
    range.setEndAfter(candidate);
  }
  return range;
}
function guardNoteMarkers(root) {
  if (!root || root.noteMarkerGuard) return;
  root.noteMarkerGuard = true;
  root.addEventListener('beforeinput', function (event) {
    var backward = event.inputType === 'deleteContentBackward';
    if (!backward && event.inputType !== 'deleteContentForward') return;
    var range = markerBeside(root, backward);
    if (!range) return;
    event.preventDefault();
    var selection = root.ownerDocument.defaultView.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    root.ownerDocument.execCommand('delete', false, null);
  });
}
function watchFootnotes(root) {
  guardNoteMarkers(root);
  if (!root || root.footnoteWatch || !window.MutationObserver) return;
  root.footnoteWatch = new MutationObserver(function (changes) {
    for (var i = 0; i < changes.length; i++) {
      if (hasFootnoteIn(changes[i].addedNodes) || hasFootnoteIn(changes[i].removedNodes)) {
        updateFootnoteIndex();
        return;
      }
    }
  });
  root.footnoteWatch.observe(root, {childList: true, subtree: true});
}
function hasFootnotes() { return footnotes().length ? 'YES' : 'NO'; }
function insertFootnoteTable() {
  var notes = footnotes();
  if (!notes.length) return 'NoFootnotes';
  var doc = editingDocument();
  var list = doc.createElement('div');
  for (var i = 0; i < notes.length; i++) {
    var line = doc.createElement('p');
    line.textContent = '[' + (i + 1) + '] ' + (notes[i].getAttribute('data-content') || '');
    list.appendChild(line);
  }
  return list.innerHTML;
}

// --- The image being edited.
function editedImage() {
  var doc = editingDocument();
  return doc.getElementById('vellumix_555') || doc.getElementById('imageSelected_555');
}
function withImage(change) {
  var image = editedImage();
  if (!image) return false;
  change(image);
  styleChanged(image);
  rteSend('rte://dirtyEvent');
  return true;
}
function alignImage(align) {
  return withImage(function (image) {
    image.style.float = 'none';
    image.style.display = 'block';
    image.style.marginLeft = align === 'left' ? '0' : 'auto';
    image.style.marginRight = align === 'right' ? '0' : 'auto';
  });
}
function centerImage() { return alignImage('center'); }
function leftImage() { return alignImage('left'); }
function rightImage() { return alignImage('right'); }
function wrapImage(side) {
  return withImage(function (image) {
    image.style.display = '';
    image.style.marginLeft = '';
    image.style.marginRight = '';
    image.style.float = side;
  });
}
function wrapLeftImage() { return wrapImage('left'); }
function wrapRightImage() { return wrapImage('right'); }
function wrapNoneImage() { return wrapImage('none'); }
function deleteImage() {
  return withImage(function (image) { image.parentNode.removeChild(image); });
}
function replaceImage(path, width, height) {
  return withImage(function (image) {
    image.setAttribute('src', String(path));
    image.setAttribute('width', String(Math.round(Number(width))));
    image.setAttribute('height', String(Math.round(Number(height))));
  });
}
function resizeImageAtTo(x, y, width, height) {
  return withImage(function (image) {
    image.style.opacity = '1';
    image.setAttribute('width', String(Math.round(Number(width))));
    image.setAttribute('height', String(Math.round(Number(height))));
  });
}
function moveImageAtTo(x, y, width, height) {
  return withImage(function (image) {
    var doc = editingDocument();
    var range = doc.caretRangeFromPoint ? doc.caretRangeFromPoint(Number(x), Number(y)) : null;
    if (range && editingRoot().contains(range.startContainer) && !image.contains(range.startContainer)) range.insertNode(image);
    image.style.opacity = '1';
    image.setAttribute('width', String(Math.round(Number(width))));
    image.setAttribute('height', String(Math.round(Number(height))));
  });
}
function hideImageAt(x, y) {
  var image = editedImage();
  if (image) {
    image.style.opacity = '0';
    styleChanged(image);
  }
  return !!image;
}

// --- The rich-text component's pages: the events their editor sends.
function tapInEditor(editor, event, withMath) {
  var win = editor.getWin(), body = editor.getBody();
  rteSend('rte://endScrollEvent_' + Math.round(win.scrollY || 0) + '_' + Math.round(body.scrollHeight));
  var target = event.target;
  if (target && target.tagName === 'IMG') {
    var images = body.getElementsByTagName('img');
    for (var i = 0; i < images.length; i++) images[i].id = images[i] === target ? 'imageSelected_555' : 'imageSelected_444';
    rteSend('rte://imageTouchedEvent');
  }
  var link = target && target.closest ? target.closest('a[href]') : null;
  if (link) rteSend('rte://linkTouchedEvent#' + link.getAttribute('href'));
  if (!withMath) return;
  for (var e = target; e && e !== body; e = e.parentElement) {
    if (e.matches && e.matches('.nonedit_mathliveHTML')) {
      e.setAttribute('data-selected', '1');
      rteSend('rte://mathliveHTMLEvent#' + (e.getAttribute('data-latex') || ''));
    }
  }
}
function caretInListOrTable(editor) {
  var node = editor.selection.getNode();
  return !!(node && node.closest && node.closest('td, th, tr, ul, ol'));
}
function installEditorEvents(editor, options) {
  var scrollTimer = null;
  // Footnotes and comments are <object> elements: the media component would show each as a
  // video placeholder. This filter runs before its own and takes them out of its list.
  editor.on('PreInit', function () {
    editor.parser.addNodeFilter('object', function (nodes) {
      for (var i = nodes.length - 1; i >= 0; i--)
        if (/\b(footnote|annotation)\b/.test(nodes[i].attr('class') || '')) nodes.splice(i, 1);
    });
  });
  editor.on('init', function () {
    countKeys(editor.getDoc());
    attachToEditor(editor);
    watchFootnotes(editor.getBody());
    if (options.onInit) options.onInit(editor);
    rteSend('rte://DOMLoaded');
  });
  editor.on('Paste Undo input Redo change', function () {
    editor.setDirty(true);
    rteSend('rte://dirtyEvent');
  });
  // The editor pastes, as the content-editable page does: the component's own paste would keep
  // what the editor's sanitiser removes (frames, objects, forms, the page's element ids).
  editor.on('paste', function (event) {
    event.preventDefault();
    rteSend('rte://pasteEvent');
  }, true);
  editor.on('ScrollContent', function () {
    clearTimeout(scrollTimer);
    scrollTimer = setTimeout(function () { rteSend('rte://scrollEvent'); }, 100);
  });
  editor.on('keydown', function (event) {
    if (options.onKeyDown && options.onKeyDown(editor, event)) return;
    if (event.keyCode === 9 && !caretInListOrTable(editor)) {
      event.preventDefault();
      rteSend('rte://insertTabEvent');
      return;
    }
    rteSend('rte://onkeydownEvent');
  });
  // A tap is a click here (there is no touch screen).
  editor.on('click', function (event) { tapInEditor(editor, event, options.withMath); });
}
