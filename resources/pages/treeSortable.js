// The outline tree: a flat list (the element of `options.treeSelector`) of branches, each an
// item of class "tree-branch" that knows its id, its parent's id and its level. Branches are
// added, indented, outdented and dragged with their children; the markup of each branch stays
// the one outline documents store.
function TreeSortable(options) {
  this.options = {treeSelector: '#left-tree', branchSelector: '.tree-branch', handlerSelector: '.branch-drag-handler',
                  titleSelector: '.branch-title', maxLevel: 10};
  for (var key in options || {}) this.options[key] = options[key];
}

TreeSortable.prototype.document = function () {
  var editor = window.tinymce && tinymce.activeEditor;
  return editor && editor.getDoc() ? editor.getDoc() : document;
};
TreeSortable.prototype.tree = function () { return this.document().querySelector(this.options.treeSelector); };
TreeSortable.prototype.branches = function () {
  var tree = this.tree();
  if (!tree) return [];
  return Array.prototype.filter.call(tree.children, function (e) { return e.classList && e.classList.contains('tree-branch'); });
};
TreeSortable.prototype.level = function (branch) { return Math.max(1, parseInt(branch.getAttribute('data-level'), 10) || 1); };
TreeSortable.prototype.setLevel = function (branch, level) {
  level = Math.max(1, Math.min(this.options.maxLevel, level));
  Array.prototype.slice.call(branch.classList).forEach(function (c) { if (/^branch-level-\d+$/.test(c)) branch.classList.remove(c); });
  branch.classList.add('branch-level-' + level);
  branch.setAttribute('data-level', String(level));
};
// The branch and the branches below it that are deeper (its children, theirs, ...).
TreeSortable.prototype.subtree = function (branch) {
  var all = this.branches(), at = all.indexOf(branch), level = this.level(branch), out = [branch];
  for (var i = at + 1; i < all.length && this.level(all[i]) > level; i++) out.push(all[i]);
  return out;
};
TreeSortable.prototype.branchOf = function (node) {
  while (node && !(node.classList && node.classList.contains('tree-branch'))) node = node.parentNode;
  return node || null;
};
TreeSortable.prototype.currentBranch = function () {
  var doc = this.document(), selection = (doc.defaultView || window).getSelection();
  var branch = selection && selection.rangeCount ? this.branchOf(selection.getRangeAt(0).startContainer) : null;
  var all = this.branches();
  return branch || all[all.length - 1] || null;
};
// Each branch's parent is the nearest branch above it one level up (0 at the top level).
TreeSortable.prototype.updateParents = function () {
  var stack = [];
  var self = this;
  this.branches().forEach(function (branch) {
    var level = self.level(branch);
    if (level > stack.length + 1) {
      level = stack.length + 1;
      self.setLevel(branch, level);
    }
    stack.length = level - 1;
    branch.setAttribute('data-parent', level > 1 ? stack[level - 2].getAttribute('data-id') : '0');
    stack.push(branch);
  });
};
TreeSortable.prototype.nextId = function () {
  var max = 0;
  this.branches().forEach(function (b) { max = Math.max(max, parseInt(b.getAttribute('data-id'), 10) || 0); });
  return max + 1;
};
TreeSortable.prototype.createBranch = function (level, html) {
  var doc = this.document(), id = String(this.nextId());
  var template = doc.createElement('template');
  template.innerHTML = "<li class='tree-branch branch-level-" + level + "' data-id='" + id + "' data-parent='0' data-level='" + level +
    "' style='z-index: 10; --tree-sortable-branch-left-shift: 0px; --tree-sortable-children-left-shift: 0px;'>" +
    "<div class='contents'><span class='branch-path' style='display: none;'></span><div class='branch-wrapper'><div class='left-sidebar'>" +
    "<div class='branch-drag-handler ui-sortable-handle' contenteditable='false'>\u25CF</div></div>" +
    "<div class='branch-title' id='" + id + "'></div></div></div><span class='children-bus' style='height:1px;'></span></li>";
  var branch = template.content.firstChild;
  // The content comes as markup; a template element keeps any script in it from running.
  var content = doc.createElement('template');
  content.innerHTML = html == null ? '' : String(html);
  branch.querySelector('.branch-title').appendChild(doc.importNode(content.content, true));
  return doc.importNode(branch, true);
};
// A new branch after the current one and its children, at the same level; answers it.
TreeSortable.prototype.addNewBranchWithContent = function (html) {
  var tree = this.tree();
  if (!tree) return null;
  var current = this.currentBranch();
  var branch = this.createBranch(current ? this.level(current) : 1, html);
  if (current) {
    var below = this.subtree(current);
    var last = below[below.length - 1];
    tree.insertBefore(branch, last.nextSibling);
  } else {
    tree.appendChild(branch);
  }
  this.changed();
  this.focusBranch(branch);
  return branch;
};
TreeSortable.prototype.focusBranch = function (branch) {
  var doc = this.document(), title = branch.querySelector(this.options.titleSelector);
  if (!title) return;
  var range = doc.createRange();
  range.selectNodeContents(title);
  range.collapse(false);
  var selection = (doc.defaultView || window).getSelection();
  selection.removeAllRanges();
  selection.addRange(range);
};
// Indent: the branch (with its children) becomes a child of the branch above it.
TreeSortable.prototype.indent = function (branch) {
  branch = branch || this.currentBranch();
  if (!branch) return false;
  var all = this.branches(), at = all.indexOf(branch);
  if (at < 1 || this.level(all[at - 1]) < this.level(branch) || this.level(branch) >= this.options.maxLevel) return false;
  var self = this;
  this.subtree(branch).forEach(function (b) { self.setLevel(b, self.level(b) + 1); });
  this.changed();
  return true;
};
TreeSortable.prototype.outdent = function (branch) {
  branch = branch || this.currentBranch();
  if (!branch || this.level(branch) <= 1) return false;
  var self = this;
  this.subtree(branch).forEach(function (b) { self.setLevel(b, self.level(b) - 1); });
  this.changed();
  return true;
};
// The line from a branch down to its last child: the height of its "children-bus".
TreeSortable.prototype.calculateSiblingDistances = function () {
  var all = this.branches(), self = this;
  all.forEach(function (branch, at) {
    var level = self.level(branch), lastChild = null;
    for (var i = at + 1; i < all.length && self.level(all[i]) > level; i++)
      if (self.level(all[i]) === level + 1) lastChild = all[i];
    var bus = branch.querySelector(':scope > .children-bus');
    if (!bus) return;
    var distance = lastChild ? Math.max(1, Math.round(lastChild.getBoundingClientRect().top - branch.getBoundingClientRect().top)) : 1;
    bus.style.height = distance + 'px';
    if (window.styleChanged) styleChanged(bus);
  });
};
TreeSortable.prototype.changed = function () {
  this.updateParents();
  this.calculateSiblingDistances();
  if (this.options.onChange) this.options.onChange();
};
// Dragging by the handle moves a branch with its children; it lands at a level that fits
// under the branch above it.
TreeSortable.prototype.run = function () {
  var tree = this.tree(), self = this;
  if (!tree || !window.jQuery || !jQuery.fn.sortable) return false;
  var moving = [];
  jQuery(tree).sortable({
    items: '> li.tree-branch',
    handle: this.options.handlerSelector,
    axis: 'y',
    start: function (event, ui) {
      moving = self.subtree(ui.item[0]).slice(1);
      moving.forEach(function (b) { b.style.display = 'none'; });
    },
    stop: function (event, ui) {
      var branch = ui.item[0], after = branch, delta = 0;
      var all = self.branches(), at = all.indexOf(branch);
      var above = at > 0 ? all[at - 1] : null;
      var maxLevel = above ? self.level(above) + 1 : 1;
      if (self.level(branch) > maxLevel) delta = maxLevel - self.level(branch);
      self.setLevel(branch, self.level(branch) + delta);
      moving.forEach(function (b) {
        b.style.display = '';
        if (window.styleChanged) styleChanged(b);
        self.setLevel(b, self.level(b) + delta);
        after.parentNode.insertBefore(b, after.nextSibling);
        after = b;
      });
      moving = [];
      self.changed();
    }
  });
  return true;
};
