// One deliverable's page: the variable browser, the watch table with
// force, release and one-shot write, the trend, the message log, and the
// cycle counter, tick, missed samples and state from the event stream.
'use strict';

const plcName = decodeURIComponent(location.pathname.split('/').pop());
const api = '/api/plc/' + encodeURIComponent(plcName) + '/';
const page = {
  variables: new Map(),
  tree: null,
  rows: new Map(),
  latest: null,
  tickSeconds: 0.02,
  trend: null,
  logLines: [],
};

function element(id) { return document.getElementById(id); }

function say(text, ok) {
  const message = element('message');
  message.textContent = text;
  message.className = 'message' + (ok ? ' ok' : '');
}

async function change(what, body) {
  const answer = await monitorFetch(api + what, body);
  if (!answer.ok) say(plcName + ': ' + answer.error + ' (' + answer.status + ')');
  else say('', true);
  return answer.ok;
}

function watchedNames() { return new Set(page.rows.keys()); }

function renderTree() {
  if (!page.tree) return;
  renderVariableTree(element('tree'), page.tree, element('filter').value, watchedNames(),
    (names) => change('watch', { names }));
}

function makeRow(name) {
  const variable = page.variables.get(name) || { type: '?', retained: false };
  const row = document.createElement('tr');
  row.dataset.name = name;
  const cell = (text, className) => {
    const td = document.createElement('td');
    td.textContent = text;
    if (className) td.className = className;
    row.append(td);
    return td;
  };
  cell(name, 'name');
  cell(variable.type, 'type');
  const value = cell('', 'value');
  const forced = cell('', 'forced-marker');
  cell(variable.retained ? 'R' : '', 'retained-marker');
  const editCell = cell('', 'edit-cell');
  const edit = document.createElement('input');
  edit.className = 'edit';
  edit.placeholder = variable.type;
  edit.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') change('write', { name, value: edit.value });
  });
  editCell.append(edit);
  value.addEventListener('dblclick', () => { edit.value = value.textContent; edit.focus(); });
  const actions = cell('', 'actions');
  const button = (label, action) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    b.className = label;
    b.addEventListener('click', action);
    actions.append(b);
  };
  button('force', () => change('force', { name, value: edit.value }));
  button('write', () => change('write', { name, value: edit.value }));
  button('release', () => change('release', { name }));
  button('unwatch', () => change('unwatch', { name }));
  const trendCell = cell('', 'trend-cell');
  const onTrend = document.createElement('input');
  onTrend.type = 'checkbox';
  onTrend.className = 'on-trend';
  onTrend.checked = page.trend.has(name);
  onTrend.addEventListener('change', () => {
    if (!onTrend.checked) page.trend.remove(name);
    else if (!page.trend.add(name, variable.type)) {
      onTrend.checked = false;
      say('the trend shows 8 variables at most');
    }
  });
  trendCell.append(onTrend);
  return { row, value, forced, text: undefined, forcedTo: undefined };
}

function showWatches(values) {
  const names = values.map((v) => v[0]);
  const same = names.length === page.rows.size && names.every((n) => page.rows.has(n));
  if (!same) {
    const body = element('watch-table').tBodies[0];
    const rows = new Map();
    for (const name of names) rows.set(name, page.rows.get(name) || makeRow(name));
    for (const [name] of page.rows) if (!rows.has(name)) page.trend.remove(name);
    body.replaceChildren(...[...rows.values()].map((r) => r.row));
    page.rows = rows;
    renderTree();
  }
  // Only what changed is touched: the page lays out again what it is told.
  for (const [name, text, , forced] of values) {
    const row = page.rows.get(name);
    if (row.text !== text) {
      row.text = text;
      row.value.textContent = text;
    }
    if (row.forcedTo !== forced) {
      row.forcedTo = forced;
      row.value.classList.toggle('forced', forced !== null);
      row.forced.textContent = forced !== null ? 'F' : '';
      row.forced.title = forced !== null ? 'forced to ' + forced : '';
    }
  }
}

function onSample(frame) {
  page.latest = frame;
  const plotted = new Map(frame.values.map((v) => [v[0], v[2]]));
  page.trend.push(frame.tick * page.tickSeconds, plotted);
}

function onLog(records) {
  const shown = new Set([...document.querySelectorAll('.log-levels input')]
    .filter((c) => c.checked).map((c) => Number(c.dataset.level)));
  const list = element('log');
  for (const record of records) {
    const item = document.createElement('li');
    item.className = 'level-' + record.level;
    item.dataset.level = record.level;
    item.textContent = record.lost
      ? 'level ' + record.level + ' #' + record.index + ': ' + record.lost + ' not read'
      : 'level ' + record.level + ' #' + record.index + ' tick ' + record.tick + ' ' +
        record.time + ' ' + record.text;
    item.hidden = !shown.has(record.level);
    list.append(item);
  }
  while (list.children.length > 500) list.firstChild.remove();
  list.scrollTop = list.scrollHeight;
}

function onStreamEvent(event, data) {
  if (event === 'sample') onSample(data);
  else if (event === 'log') onLog(data);
  else if (event === 'state') element('state').textContent = data;
  else if (event === 'open') element('state').textContent = 'running';
  else if (event === 'refused') element('state').textContent = 'refused (' + data + '): token?';
  else if (event === 'lost') element('state').textContent = 'no connection';
}

// Drawing once per animation frame keeps the page responsive however fast
// samples come.
function draw() {
  const frame = page.latest;
  if (frame) {
    page.latest = null;
    element('cycles').textContent = frame.cycles;
    element('tick').textContent = frame.tick;
    element('missed').textContent = frame.missed;
    showWatches(frame.values);
  }
  page.trend.draw();
  requestAnimationFrame(draw);
}

async function start() {
  monitorToken.takeFromUrl();
  element('name').textContent = plcName;
  element('token').value = monitorToken.get();
  element('token-form').addEventListener('submit', (e) => {
    e.preventDefault();
    monitorToken.set(element('token').value);
    location.reload();
  });
  page.trend = new Trend(element('trend-chart'), element('trend-readout'));
  window.monitorTrend = page.trend;
  element('trend-window').addEventListener('change', (e) => {
    page.trend.windowSeconds = Number(e.target.value);
  });
  element('trend-pause').addEventListener('click', (e) => {
    page.trend.setPaused(!page.trend.paused);
    e.target.textContent = page.trend.paused ? 'resume' : 'pause';
  });
  for (const box of document.querySelectorAll('.log-levels input')) {
    box.addEventListener('change', () => {
      for (const item of element('log').children)
        item.hidden = !document.querySelector('.log-levels input[data-level="' +
          item.dataset.level + '"]').checked;
    });
  }
  element('filter').addEventListener('input', renderTree);
  const plcs = await monitorFetch('/api/plcs');
  if (plcs.ok) {
    const me = plcs.body.deliverables.find((p) => p.name === plcName);
    if (me) page.tickSeconds = me.tick_ns / 1e9;
  }
  const described = await monitorFetch(api + 'variables');
  if (!described.ok) {
    say(described.error);
  } else {
    element('program').textContent = described.body.program;
    for (const variable of described.body.variables) page.variables.set(variable.name, variable);
    page.tree = buildVariableTree(described.body.variables);
    renderTree();
  }
  openEventStream(api + 'events', onStreamEvent);
  requestAnimationFrame(draw);
}

start();
