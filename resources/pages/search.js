// The search of the editing pages (JSL). Matches are shown as highlights over ranges of the
// edited text (CSS custom highlights): the document itself is never changed by a search, so
// no highlight reaches the HTML the application pulls. On the rich-text component's pages the
// search runs in the component's document.
//
// The search text is taken literally (no pattern is built from it); case is ignored and the
// three apostrophes ' ’ ‘ count as one. A match may run across inline elements ("bo<b>ld</b>")
// but never across paragraphs or line breaks, and only text that is shown is searched. A search
// stops counting at the limit and gives up (-1) once it has taken `timeLimit` milliseconds.
var searchCodeLoaded = false;

var JSL = {
  limit: 9999,
  timeLimit: 5000,
  hits: [],
  current: -1,
  keyword: '',
  // After a replacement the document changed: the matches are checked again before moving on.
  stale: false,
  // Once replacing starts only the current match is drawn: thousands of registered highlights
  // make every edit slow.
  replacing: false,

  // The document and element edited.
  editingWindow: function () {
    if (window.tinymce && tinymce.activeEditor && tinymce.activeEditor.getWin()) return tinymce.activeEditor.getWin();
    return window;
  },
  editingRoot: function () {
    if (window.tinymce && tinymce.activeEditor && tinymce.activeEditor.getBody()) return tinymce.activeEditor.getBody();
    return document.getElementById('content') || document.body;
  },

  main: function () {
    searchCodeLoaded = true;
    return true;
  },

  // Lower case with the apostrophes made one. `map` (when asked for) gets, for each code unit of
  // the result, the index of the code unit of `text` it came from: folding may change lengths
  // ("İ" becomes two units).
  fold: function (text, map) {
    var folded = text.toLowerCase().replace(/[\u2018\u2019]/g, "'");
    if (!map) return folded;
    if (folded.length === text.length) return null;
    var out = '';
    for (var i = 0; i < text.length; i++) {
      var unit = text.charCodeAt(i);
      var end = i + (unit >= 0xd800 && unit < 0xdc00 && i + 1 < text.length ? 2 : 1);
      var piece = text.substring(i, end).toLowerCase().replace(/[\u2018\u2019]/g, "'");
      for (var k = 0; k < piece.length; k++) map.push(i);
      out += piece;
      i = end - 1;
    }
    map.push(text.length);
    return out;
  },

  blockTags: /^(P|DIV|LI|UL|OL|DL|DT|DD|H[1-6]|TABLE|TBODY|THEAD|TFOOT|TR|TD|TH|CAPTION|BLOCKQUOTE|PRE|ADDRESS|SECTION|ARTICLE|ASIDE|HEADER|FOOTER|NAV|FIGURE|FIGCAPTION|HR|BR|BODY|CENTER|FIELDSET|LEGEND|DETAILS|SUMMARY|MAIN|IMG|OBJECT|IFRAME|VIDEO|AUDIO|CANVAS|SVG)$/,
  skippedTags: /^(SCRIPT|STYLE|TEMPLATE|NOSCRIPT|HEAD|TITLE|OBJECT|SVG|MATH|TEXTAREA|SELECT|OPTION)$/,

  // Whether an element's text is shown; the computed style is asked only of elements that can
  // change it (a style, class or hidden attribute), so long runs of plain inlines stay cheap.
  shown: function (win, element) {
    if (JSL.skippedTags.test(element.nodeName.toUpperCase())) return false;
    if (!element.hasAttribute('style') && !element.hasAttribute('class') && !element.hasAttribute('hidden')) return true;
    var style = win.getComputedStyle(element);
    return style.display !== 'none' && style.visibility !== 'hidden' && style.visibility !== 'collapse';
  },

  // Highlights every match of `text` and answers their number: 9999 when there are that many
  // or more, -1 when the page cannot search or the search took too long.
  setKW: function (text) {
    try {
      JSL.clear();
      JSL.keyword = String(text == null ? '' : text);
      if (!JSL.keyword) return 0;
      var win = JSL.editingWindow();
      if (!win.CSS || !win.CSS.highlights || !win.Highlight) return -1;
      JSL.installStyle(win.document);
      var needle = JSL.fold(JSL.keyword);
      var deadline = Date.now() + JSL.timeLimit;
      var doc = win.document;
      var root = JSL.editingRoot();
      var walker = doc.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
        acceptNode: function (node) {
          if (node.nodeType === 3) return NodeFilter.FILTER_ACCEPT;
          return JSL.shown(win, node) ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_REJECT;
        }
      });
      // The text of one paragraph, with the node each piece came from.
      var runText = '', runNodes = [], runStarts = [], runBlock = null, full = false;
      var blockOf = function (node) {
        for (var e = node.parentNode; e && e !== root; e = e.parentNode)
          if (e.nodeType === 1 && JSL.blockTags.test(e.nodeName.toUpperCase())) return e;
        return root;
      };
      var flush = function () {
        if (runText.length >= needle.length && !full) full = JSL.searchRun(doc, runText, runNodes, runStarts, needle);
        runText = ''; runNodes = []; runStarts = [];
      };
      var node, steps = 0, lastParent = null, lastBlock = null;
      while (!full && (node = walker.nextNode())) {
        if ((++steps & 1023) === 0 && Date.now() > deadline) { JSL.clear(); return -1; }
        if (node.nodeType === 1) {
          if (JSL.blockTags.test(node.nodeName.toUpperCase())) { flush(); runBlock = null; }
          continue;
        }
        var block = node.parentNode === lastParent ? lastBlock : blockOf(node);
        lastParent = node.parentNode; lastBlock = block;
        if (block !== runBlock) { flush(); runBlock = block; }
        runStarts.push(runText.length);
        runNodes.push(node);
        runText += node.data;
      }
      flush();
      JSL.current = JSL.hits.length ? 0 : -1;
      JSL.show();
      return full ? JSL.limit : JSL.hits.length;
    } catch (e) {
      JSL.clear();
      return -1;
    }
  },

  // The matches of `needle` in one paragraph's text; true once the limit is reached.
  searchRun: function (doc, text, nodes, starts, needle) {
    var map = [];
    var folded = JSL.fold(text, map);
    var hay = folded === null ? JSL.fold(text) : folded;
    var exact = folded === null;
    var locate = function (offset) {
      var lo = 0, hi = starts.length - 1;
      while (lo < hi) {
        var mid = (lo + hi + 1) >> 1;
        if (starts[mid] <= offset) lo = mid; else hi = mid - 1;
      }
      return lo;
    };
    var at = hay.indexOf(needle);
    while (at >= 0) {
      if (JSL.hits.length >= JSL.limit) return true;
      var from = exact ? at : map[at];
      var to = exact ? at + needle.length : map[at + needle.length];
      var a = locate(from), b = locate(Math.max(to - 1, from));
      var range = doc.createRange();
      range.setStart(nodes[a], from - starts[a]);
      range.setEnd(nodes[b], to - starts[b]);
      JSL.hits.push(range);
      at = hay.indexOf(needle, at + needle.length);
    }
    return JSL.hits.length >= JSL.limit;
  },

  // Moves to the next (1) or previous (-1) match, wrapping round when `wrap` is true.
  next: function (direction, wrap) {
    JSL.refresh();
    if (!JSL.hits.length) return false;
    var index = JSL.current + (direction < 0 ? -1 : 1);
    if (index >= JSL.hits.length) index = wrap ? 0 : JSL.hits.length - 1;
    if (index < 0) index = wrap ? JSL.hits.length - 1 : 0;
    JSL.current = index;
    JSL.show();
    return true;
  },

  // Selects the current match and takes it out of the list, so that the caller's insertion
  // replaces it; `next` or `nextReplace` then go to the match after it. Without a current match nothing
  // is selected and the answer is false: the caller inserts nothing.
  replace: function (text) {
    JSL.refresh();
    if (JSL.current < 0 || JSL.current >= JSL.hits.length) return false;
    var range = JSL.hits[JSL.current];
    if (range.collapsed) return false;
    var win = JSL.editingWindow();
    var selection = win.getSelection();
    selection.removeAllRanges();
    selection.addRange(range.cloneRange());
    // The position stays just before the replaced match: the next step lands on the match after it.
    JSL.hits.splice(JSL.current, 1);
    JSL.current -= 1;
    if (!JSL.replacing) {
      JSL.replacing = true;
      if (win.CSS && win.CSS.highlights) win.CSS.highlights.delete('jsl-hit');
    }
    JSL.stale = true;
    return true;
  },

  // After a replacement: shows the match after the replaced one (the first after the last).
  nextReplace: function (direction) {
    JSL.refresh();
    if (!JSL.hits.length) return false;
    JSL.current = JSL.current + 1 < JSL.hits.length ? JSL.current + 1 : 0;
    JSL.show();
    return true;
  },

  // After an edit the remaining ranges follow the document; when the current one no longer
  // reads the search text (the edit replaced its nodes) the matches are found again from the
  // start of the document, keeping the position.
  refresh: function () {
    if (!JSL.stale) return;
    JSL.stale = false;
    if (!JSL.hits.length) return;
    var range = JSL.hits[Math.min(Math.max(JSL.current + 1, 0), JSL.hits.length - 1)];
    if (JSL.fold(range.toString()) === JSL.fold(JSL.keyword)) return;
    var at = JSL.current, replacing = JSL.replacing;
    JSL.setKW(JSL.keyword);
    JSL.replacing = replacing;
    JSL.current = JSL.hits.length ? Math.min(Math.max(at, -1), JSL.hits.length - 1) : -1;
    JSL.show();
  },

  clear: function () {
    JSL.stale = false;
    JSL.replacing = false;
    JSL.hits = [];
    JSL.current = -1;
    var win = JSL.editingWindow();
    if (win.CSS && win.CSS.highlights) {
      win.CSS.highlights.delete('jsl-hit');
      win.CSS.highlights.delete('jsl-current');
    }
    return true;
  },

  show: function () {
    var win = JSL.editingWindow();
    if (!win.CSS || !win.CSS.highlights || !win.Highlight) return;
    if (!JSL.replacing) {
      var all = new win.Highlight();
      JSL.hits.forEach(function (r) { all.add(r); });
      win.CSS.highlights.set('jsl-hit', all);
    }
    var current = new win.Highlight();
    if (JSL.current >= 0 && JSL.current < JSL.hits.length) {
      var range = JSL.hits[JSL.current];
      current.add(range);
      var element = range.startContainer.nodeType === 1 ? range.startContainer : range.startContainer.parentElement;
      if (element && element.scrollIntoView) element.scrollIntoView({block: 'center'});
    }
    win.CSS.highlights.set('jsl-current', current);
  },

  installStyle: function (doc) {
    if (doc.getElementById('jsl-style')) return;
    var style = doc.createElement('style');
    style.id = 'jsl-style';
    style.textContent = '::highlight(jsl-hit){background-color:#ffe36e;color:inherit;}::highlight(jsl-current){background-color:#ff9632;color:inherit;}';
    (doc.head || doc.documentElement).appendChild(style);
  }
};
