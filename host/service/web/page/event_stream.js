// The token (kept for this tab in sessionStorage, taken once from a
// #token= fragment, which browsers never send), requests with it, and the
// server's event stream read through fetch so that it can carry the token.
'use strict';

const monitorToken = {
  key: 'quabrix-web-token',
  get() { return sessionStorage.getItem(this.key) || ''; },
  set(token) { sessionStorage.setItem(this.key, token.trim()); },
  takeFromUrl() {
    const match = /(?:^#|&)token=([0-9A-Za-z]+)/.exec(location.hash);
    if (match) {
      this.set(match[1]);
      history.replaceState(null, '', location.pathname + location.search);
    }
  },
};

function monitorHeaders(extra) {
  const headers = Object.assign({}, extra || {});
  const token = monitorToken.get();
  if (token) headers['Authorization'] = 'Bearer ' + token;
  return headers;
}

// {ok, status, body, error}: error is the server's one-line reason.
async function monitorFetch(path, change) {
  const options = { headers: monitorHeaders(), cache: 'no-store' };
  if (change !== undefined) {
    options.method = 'POST';
    options.headers = monitorHeaders({ 'Content-Type': 'application/json' });
    options.body = JSON.stringify(change);
  }
  let response;
  try {
    response = await fetch(path, options);
  } catch (e) {
    return { ok: false, status: 0, error: 'the service does not answer' };
  }
  let body = null;
  try { body = await response.json(); } catch (e) { body = null; }
  const error = body && body.error ? body.error : response.statusText;
  return { ok: response.ok, status: response.status, body, error };
}

// Calls on(event, data) for each event of the stream; reconnects after a
// second when it ends, until stop() is called.
function openEventStream(path, on) {
  let stopped = false;
  let controller = null;
  async function run() {
    while (!stopped) {
      controller = new AbortController();
      try {
        const response = await fetch(path, {
          headers: monitorHeaders(), cache: 'no-store', signal: controller.signal,
        });
        if (!response.ok) {
          on('refused', response.status);
        } else {
          on('open', null);
          await readEvents(response.body.getReader(), on);
        }
      } catch (e) {
        on('lost', null);
      }
      if (!stopped) await new Promise((done) => setTimeout(done, 1000));
    }
  }
  run();
  return { stop() { stopped = true; if (controller) controller.abort(); } };
}

async function readEvents(reader, on) {
  const decoder = new TextDecoder();
  let text = '';
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return;
    text += decoder.decode(value, { stream: true });
    let end;
    while ((end = text.indexOf('\n\n')) >= 0) {
      const block = text.slice(0, end);
      text = text.slice(end + 2);
      let event = 'message';
      let data = '';
      for (const line of block.split('\n')) {
        if (line.startsWith('event: ')) event = line.slice(7);
        else if (line.startsWith('data: ')) data += line.slice(6);
      }
      if (data) on(event, JSON.parse(data));
    }
  }
}
