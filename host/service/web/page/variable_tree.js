// The variable browser: the description's names as a tree (program
// variables, block instances and their members, split at the dots), with
// a filter. onPick(names) is called with the names to watch.
'use strict';

function buildVariableTree(variables) {
  const root = { children: new Map(), variables: [] };
  for (const variable of variables) {
    const parts = variable.name.split('.');
    let node = root;
    for (const part of parts.slice(0, -1)) {
      if (!node.children.has(part)) node.children.set(part, { children: new Map(), variables: [] });
      node = node.children.get(part);
    }
    node.variables.push(variable);
  }
  return root;
}

function allNames(node) {
  let names = node.variables.map((v) => v.name);
  for (const child of node.children.values()) names = names.concat(allNames(child));
  return names;
}

function renderVariableTree(list, node, filter, watched, onPick) {
  list.replaceChildren();
  const wanted = filter.trim().toUpperCase();
  const matches = (name) => !wanted || name.toUpperCase().includes(wanted);
  for (const [part, child] of node.children) {
    const names = allNames(child).filter(matches);
    if (names.length === 0) continue;
    const item = document.createElement('li');
    item.className = 'group';
    const label = document.createElement('span');
    label.textContent = '▾ ' + part;
    const add = document.createElement('button');
    add.className = 'add';
    add.type = 'button';
    add.textContent = 'watch all';
    add.addEventListener('click', () => onPick(names));
    const inner = document.createElement('ul');
    label.addEventListener('click', () => {
      inner.hidden = !inner.hidden;
      label.textContent = (inner.hidden ? '▸ ' : '▾ ') + part;
    });
    item.append(label, add, inner);
    list.append(item);
    renderVariableTree(inner, child, filter, watched, onPick);
  }
  for (const variable of node.variables) {
    if (!matches(variable.name)) continue;
    const item = document.createElement('li');
    item.className = 'leaf' + (watched.has(variable.name) ? ' watched' : '');
    item.dataset.name = variable.name;
    item.title = 'watch ' + variable.name;
    item.textContent = variable.name.split('.').pop();
    const type = document.createElement('span');
    type.className = 'type';
    type.textContent = variable.type + (variable.retained ? ' RETAIN' : '');
    item.append(type);
    item.addEventListener('click', () => onPick([variable.name]));
    list.append(item);
  }
}
