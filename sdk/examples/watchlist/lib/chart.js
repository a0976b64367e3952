// @ts-check
// A small line chart on a canvas: a line with the area under it, a grid of round values,
// and the first day of each month along the bottom. Colours come from the caller (the
// watchlist takes them from its style sheet, so the chart follows the theme).

/**
 * @typedef {{ label: string, value: number }} Point
 * @typedef {{ line: string, fill: string, grid: string, text: string, font: string }} ChartStyle
 */

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/**
 * About `count` round steps from min to max: [first, last, step].
 * @param {number} min
 * @param {number} max
 * @param {number} count
 * @returns {[number, number, number]}
 */
export function niceRange(min, max, count) {
  if (!(max > min)) {
    const pad = Math.abs(min) * 0.05 || 1;
    min -= pad;
    max += pad;
  }
  const rough = (max - min) / Math.max(1, count);
  const power = Math.pow(10, Math.floor(Math.log10(rough)));
  const step = [1, 2, 2.5, 5, 10].map((m) => m * power).find((s) => s >= rough) || 10 * power;
  return [Math.floor(min / step) * step, Math.ceil(max / step) * step, step];
}

/**
 * Draws points (oldest first) into canvas at its shown size and the screen's pixel ratio.
 * @param {HTMLCanvasElement} canvas
 * @param {Point[]} points
 * @param {ChartStyle} style
 */
export function drawLineChart(canvas, points, style) {
  const ratio = window.devicePixelRatio || 1;
  const width = canvas.clientWidth;
  const height = canvas.clientHeight;
  canvas.width = Math.round(width * ratio);
  canvas.height = Math.round(height * ratio);
  const g = canvas.getContext('2d');
  if (!g) return;
  g.setTransform(ratio, 0, 0, ratio, 0, 0);
  g.clearRect(0, 0, width, height);
  g.font = style.font;
  if (points.length === 0) {
    g.fillStyle = style.text;
    g.fillText('no data', 8, 20);
    return;
  }
  const values = points.map((p) => p.value);
  const [low, high, step] = niceRange(Math.min(...values), Math.max(...values), 4);
  const left = 46, right = width - 8, top = 8, bottom = height - 20;
  const x = (/** @type {number} */ i) =>
    left + (points.length === 1 ? 0 : (i * (right - left)) / (points.length - 1));
  const y = (/** @type {number} */ v) => bottom - ((v - low) * (bottom - top)) / (high - low);

  // Grid and its values.
  g.strokeStyle = style.grid;
  g.fillStyle = style.text;
  g.lineWidth = 1;
  g.textAlign = 'right';
  g.textBaseline = 'middle';
  for (let v = low; v <= high + step / 2; v += step) {
    const py = Math.round(y(v)) + 0.5;
    g.beginPath();
    g.moveTo(left, py);
    g.lineTo(right, py);
    g.stroke();
    g.fillText(v.toFixed(step < 1 ? 2 : 0), left - 6, py);
  }
  // The month's name where a month begins ("2025-03-03" -> "Mar"): every month, or every
  // second, third or sixth one, as room allows.
  g.textAlign = 'center';
  g.textBaseline = 'top';
  /** @type {number[]} */
  const starts = [];
  points.forEach((p, i) => {
    if (i > 0 && p.label.slice(0, 7) !== points[i - 1].label.slice(0, 7)) starts.push(i);
  });
  const room =
    starts.length > 1 ? (x(starts[starts.length - 1]) - x(starts[0])) / (starts.length - 1) : right;
  const every = [1, 2, 3, 6].find((n) => n * room >= g.measureText('May').width + 12) || 12;
  for (const i of starts) {
    const month = Number(points[i].label.slice(5, 7));
    if ((month - 1) % every === 0) g.fillText(MONTHS[month - 1] || '', x(i), bottom + 5);
  }

  // The area under the line, then the line.
  g.beginPath();
  points.forEach((p, i) => (i ? g.lineTo(x(i), y(p.value)) : g.moveTo(x(i), y(p.value))));
  g.lineTo(x(points.length - 1), bottom);
  g.lineTo(x(0), bottom);
  g.closePath();
  g.fillStyle = style.fill;
  g.fill();
  g.beginPath();
  points.forEach((p, i) => (i ? g.lineTo(x(i), y(p.value)) : g.moveTo(x(i), y(p.value))));
  g.strokeStyle = style.line;
  g.lineWidth = 1.5;
  g.stroke();
}

/**
 * The chart's colours as the element's style sheet gives them (--chart-* variables).
 * @param {Element} element
 * @returns {ChartStyle}
 */
export function styleOf(element) {
  const css = getComputedStyle(element);
  const get = (/** @type {string} */ name) => css.getPropertyValue(name).trim();
  return {
    line: get('--chart-line'),
    fill: get('--chart-fill'),
    grid: get('--chart-grid'),
    text: get('--chart-text'),
    font: '11px sans-serif',
  };
}
