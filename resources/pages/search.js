// The search of the editing pages (JSL). Matches are shown as highlights over ranges of the
// edited text (CSS custom highlights): the document itself is never changed by a search, so
// no highlight reaches the HTML the application pulls. On the rich-text component's pages the
// search runs in the component's document.
var searchCodeLoaded = false;

var JSL = {
  limit: 9999,
  hits: [],
  current: -1,
  keyword: '',
  // After a replacement the document changed: the matches are found again before moving on.
  stale: false,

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

  // Highlights every match of `text` (case ignored) and answers their number: 9999 when there
  // are more, -1 when the page cannot search.
  setKW: function (text) {
    try {
      JSL.clear();
      JSL.keyword = String(text || '');
      if (!text) return 0;
      var win = JSL.editingWindow();
      if (!win.CSS || !win.CSS.highlights || !win.Highlight) return -1;
      JSL.installStyle(win.document);
      var needle = String(text).toLocaleLowerCase();
      var walker = win.document.createTreeWalker(JSL.editingRoot(), NodeFilter.SHOW_TEXT, null);
      var node;
      while ((node = walker.nextNode())) {
        var hay = node.data.toLocaleLowerCase();
        var at = hay.indexOf(needle);
        while (at >= 0) {
          if (JSL.hits.length >= JSL.limit) {
            JSL.show();
            return 9999;
          }
          var range = win.document.createRange();
          range.setStart(node, at);
          range.setEnd(node, at + needle.length);
          JSL.hits.push(range);
          at = hay.indexOf(needle, at + Math.max(needle.length, 1));
        }
      }
      JSL.current = JSL.hits.length ? 0 : -1;
      JSL.show();
      return JSL.hits.length;
    } catch (e) {
      return -1;
    }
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
  // replaces it; the match after it becomes the current one.
  replace: function (text) {
    JSL.refresh();
    if (JSL.current < 0 || JSL.current >= JSL.hits.length) return false;
    var range = JSL.hits[JSL.current];
    var selection = JSL.editingWindow().getSelection();
    selection.removeAllRanges();
    selection.addRange(range.cloneRange());
    JSL.stale = true;
    return true;
  },

  // After a replacement: shows the current match again, or the next one after `direction`.
  nextReplace: function (direction) {
    JSL.refresh();
    if (!JSL.hits.length) return false;
    if (JSL.current < 0) JSL.current = 0;
    JSL.show();
    return true;
  },

  // Finds the matches again once the document changed; the match at the current position is
  // the one after the replaced text.
  refresh: function () {
    if (!JSL.stale) return;
    JSL.stale = false;
    var at = JSL.current;
    JSL.setKW(JSL.keyword);
    JSL.current = JSL.hits.length ? Math.min(Math.max(at, 0), JSL.hits.length - 1) : -1;
    JSL.show();
  },

  clear: function () {
    JSL.stale = false;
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
    if (!win.CSS || !win.CSS.highlights) return;
    var all = new win.Highlight();
    JSL.hits.forEach(function (r) { all.add(r); });
    win.CSS.highlights.set('jsl-hit', all);
    var current = new win.Highlight();
    if (JSL.current >= 0 && JSL.current < JSL.hits.length) {
      var range = JSL.hits[JSL.current];
      current.add(range);
      var element = range.startContainer.parentElement;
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
