// The trend: up to 8 watched variables over the last N seconds of PLC
// time (the sample's tick times the tick period), BOOL as steps, numbers
// as lines, the time types in milliseconds; pausable, with the values at
// the cursor read out. Samples are kept while paused; drawing waits.
'use strict';

const kTrendMax = 8;
// Points kept per variable, so that a 1 ms tick keeps the page responsive.
const kTrendPoints = 20000;

class Trend {
  constructor(element, readout) {
    this.element = element;
    this.readout = readout;
    this.names = [];
    this.kinds = [];
    this.times = [];
    this.series = [];
    this.windowSeconds = 30;
    this.paused = false;
    this.dirty = false;
    this.nextDraw = 0;
    this.chart = null;
    this.build();
  }

  has(name) { return this.names.includes(name); }

  // False when 8 are shown already.
  add(name, type) {
    if (this.has(name)) return true;
    if (this.names.length >= kTrendMax) return false;
    this.names.push(name);
    this.kinds.push(type === 'BOOL' ? 'step' : 'line');
    this.series.push(this.times.map(() => null));
    this.build();
    return true;
  }

  remove(name) {
    const i = this.names.indexOf(name);
    if (i < 0) return;
    this.names.splice(i, 1);
    this.kinds.splice(i, 1);
    this.series.splice(i, 1);
    this.build();
  }

  // plotted: name -> number (or null) of one sample at time seconds.
  push(seconds, plotted) {
    const last = this.times.length ? this.times[this.times.length - 1] : -Infinity;
    if (seconds < last) this.clear();
    this.times.push(seconds);
    this.names.forEach((name, i) => {
      const value = plotted.get(name);
      this.series[i].push(value === undefined ? null : value);
    });
    const oldest = seconds - this.windowSeconds;
    const limit = Math.floor(kTrendPoints * 0.9);
    let drop = 0;
    while (drop < this.times.length && this.times[drop] < oldest) drop++;
    drop = Math.max(drop, this.times.length - limit);
    // Cutting the front moves every point: done in batches of a tenth, so
    // that a 1 ms tick does not move 20,000 points a sample.
    if (drop > 0 && drop >= this.times.length / 10) {
      this.times.splice(0, drop);
      for (const values of this.series) values.splice(0, drop);
    }
    this.dirty = true;
  }

  clear() {
    this.times = [];
    this.series = this.series.map(() => []);
    this.dirty = true;
  }

  setPaused(paused) { this.paused = paused; this.dirty = true; }

  // Called once per animation frame. A redraw of many points takes a
  // while: the next waits three times as long, so that the chart keeps at
  // most a quarter of the page's time and the page stays responsive.
  draw() {
    if (!this.dirty || this.paused || !this.chart) return;
    const now = performance.now();
    if (now < this.nextDraw) return;
    this.dirty = false;
    this.chart.setData([this.times, ...this.series]);
    this.nextDraw = now + 3 * (performance.now() - now);
  }

  // What the chart shows: {names, times, series} (copies).
  data() {
    return { names: this.names.slice(), times: this.times.slice(),
      series: this.series.map((values) => values.slice()) };
  }

  build() {
    if (this.chart) this.chart.destroy();
    const colours = ['#1f77b4', '#d62728', '#2ca02c', '#9467bd', '#ff7f0e', '#8c564b', '#e377c2', '#17becf'];
    const series = [{ label: 's', value: (u, v) => (v == null ? '-' : v.toFixed(3)) }];
    this.names.forEach((name, i) => {
      const step = this.kinds[i] === 'step';
      series.push({
        label: name, stroke: colours[i], width: 1.5, scale: step ? 'bool' : 'y',
        paths: step ? uPlot.paths.stepped({ align: 1 }) : undefined,
      });
    });
    const hasBool = this.kinds.includes('step');
    const hasNumber = this.kinds.includes('line');
    const width = Math.max(300, this.element.clientWidth || 600);
    this.chart = new uPlot({
      width, height: 260, series,
      // BOOLs on a 0..1 scale of their own (right), numbers on theirs.
      scales: { x: { time: false }, bool: { range: [-0.1, 1.1] } },
      axes: [{ label: 'PLC time (s)' },
        { scale: 'y', show: hasNumber || !hasBool },
        { scale: 'bool', side: 1, show: hasBool, splits: () => [0, 1],
          values: (u, splits) => splits.map((v) => (v ? 'TRUE' : 'FALSE')), grid: { show: false } }],
      cursor: { drag: { x: true, y: false } },
      hooks: { setCursor: [(u) => this.readCursor(u)] },
    }, [this.times, ...this.series], this.element);
  }

  readCursor(u) {
    const i = u.cursor.idx;
    if (i == null || i >= this.times.length) { this.readout.textContent = ''; return; }
    const parts = ['t ' + this.times[i].toFixed(3) + ' s'];
    this.names.forEach((name, k) => parts.push(name + ' ' + this.series[k][i]));
    this.readout.textContent = parts.join('  ');
  }
}
