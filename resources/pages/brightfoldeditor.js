// The outline page: the rich-text component on the element "mytextarea", holding the outline
// tree, and the page's events to the application.
var leftSortable = null;

(function () {
  var longPressTimer = null;

  function outlineKeys(editor, event) {
    if (!leftSortable) return false;
    if (event.keyCode === 9) {
      event.preventDefault();
      if (event.shiftKey ? leftSortable.outdent() : leftSortable.indent()) rteSend('rte://dirtyEvent');
      return true;
    }
    var title = editor.selection.getNode();
    if (event.keyCode === 13 && !event.shiftKey && title && title.closest && title.closest('.branch-title')) {
      event.preventDefault();
      leftSortable.addNewBranchWithContent('');
      rteSend('rte://dirtyEvent');
      return true;
    }
    return false;
  }

  function setUp() {
    tinymce.init({
      selector: '#mytextarea',
      plugins: 'autoresize lists link nonbreaking searchreplace wordcount checklist table',
      language: typeof editorLanguage === 'string' ? editorLanguage : 'en',
      content_css: ['treeSortable.css'],
      content_style: 'body { font-family: Arial, sans-serif; font-size: 14pt; caret-color: #007AFF; background: transparent; } p { margin: 0pt; }',
      extended_valid_elements: 'span[class|style|data-atom-id]',
      element_format: 'html',
      entity_encoding: 'raw',
      allow_script_urls: false,
      allow_html_data_urls: false,
      verify_html: false,
      branding: false,
      promotion: false,
      menubar: false,
      toolbar: false,
      statusbar: false,
      elementpath: false,
      resize: false,
      contextmenu: '',
      browser_spellcheck: true,
      remove_trailing_brs: false,
      setup: function (editor) {
        installEditorEvents(editor, {
          withMath: false,
          onKeyDown: outlineKeys,
          onInit: function () {
            leftSortable = new TreeSortable({treeSelector: '#left-tree', onChange: function () { editor.setDirty(true); }});
            leftSortable.run();
            leftSortable.updateParents();
            leftSortable.calculateSiblingDistances();
          }
        });
        editor.on('mousedown', function () {
          clearTimeout(longPressTimer);
          longPressTimer = setTimeout(function () { rteSend('rte://onlongpressEvent'); }, 600);
        });
        editor.on('mouseup mousemove', function () { clearTimeout(longPressTimer); });
        // The sortable widget marks the tree with a class of its own; the saved tree keeps the
        // outline's markup.
        editor.on('PreProcess', function (event) {
          var tree = event.node.querySelector ? event.node.querySelector('#left-tree') : null;
          if (!tree) return;
          tree.classList.remove('ui-sortable');
          if (!tree.className) tree.removeAttribute('class');
        });
      }
    });
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', setUp);
  else setUp();
})();
