// The index page: the deliverables, each linked to its page.
'use strict';

(async function () {
  monitorToken.takeFromUrl();
  const field = document.getElementById('token');
  field.value = monitorToken.get();
  document.getElementById('token-form').addEventListener('submit', (e) => {
    e.preventDefault();
    monitorToken.set(field.value);
    location.reload();
  });
  const list = document.getElementById('deliverables');
  const answer = await monitorFetch('/api/plcs');
  if (!answer.ok) {
    document.getElementById('message').textContent = answer.error;
    return;
  }
  for (const plc of answer.body.deliverables) {
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.href = '/plc/' + encodeURIComponent(plc.name);
    link.textContent = plc.name;
    item.append(link, ' ', plc.program + (plc.running ? ', running' : ', stopped'));
    list.append(item);
  }
})();
