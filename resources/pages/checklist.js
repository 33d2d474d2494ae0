// Check lists ("tox-checklist"): a tap on an item's box checks or unchecks it. Our own small
// plugin under the name the pages ask for; the component's free edition has none.
tinymce.PluginManager.add('checklist', function (editor) {
  // The box drawn before each item, in the edited document.
  editor.on('PreInit', function () {
    editor.contentStyles.push('.tox-checklist > li:not(.tox-checklist--hidden) { list-style: none; margin: 0.25em 0; } .tox-checklist > li:not(.tox-checklist--hidden)::before { content: url("data:image/svg+xml;charset=UTF-8,%3Csvg%20xmlns%3D%22http%3A%2F%2Fwww.w3.org%2F2000%2Fsvg%22%20width%3D%2216%22%20height%3D%2216%22%3E%3Crect%20x%3D%220.5%22%20y%3D%220.5%22%20width%3D%2215%22%20height%3D%2215%22%20rx%3D%222%22%20fill%3D%22none%22%20stroke%3D%22%234C4C4C%22%2F%3E%3C%2Fsvg%3E"); cursor: pointer; height: 1em; margin-left: -1.5em; margin-top: 0.125em; position: absolute; width: 1em; } .tox-checklist li:not(.tox-checklist--hidden).tox-checklist--checked::before { content: url("data:image/svg+xml;charset=UTF-8,%3Csvg%20xmlns%3D%22http%3A%2F%2Fwww.w3.org%2F2000%2Fsvg%22%20width%3D%2216%22%20height%3D%2216%22%3E%3Crect%20width%3D%2216%22%20height%3D%2216%22%20rx%3D%222%22%20fill%3D%22%234099FF%22%2F%3E%3Cpath%20d%3D%22M4%208.5l2.5%202.5L12%205%22%20fill%3D%22none%22%20stroke%3D%22%23FFF%22%20stroke-width%3D%222%22%2F%3E%3C%2Fsvg%3E"); }');
  });
  editor.on('click', function (event) {
    var item = event.target && event.target.closest ? event.target.closest('.tox-checklist > li') : null;
    if (!item || event.clientX >= item.getBoundingClientRect().left) return;
    event.preventDefault();
    editor.undoManager.transact(function () { item.classList.toggle('tox-checklist--checked'); });
    editor.setDirty(true);
    editor.dispatch('change');
  });
  editor.addCommand('InsertChecklist', function () {
    editor.execCommand('InsertUnorderedList', false, {'list-attributes': {'class': 'tox-checklist'}});
  });
  return {getMetadata: function () { return {name: 'Checklist'}; }};
});
