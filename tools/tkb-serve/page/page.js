// The page of tkb-serve. Everything it shows is built from the plug-in's schema document: one
// form per record (the spell and each episode) with an input per item, honouring the items'
// attributes, and the results of a grouping written beside the inputs they concern.
'use strict';

(function () {
  const byId = (id) => document.getElementById(id);

  const kFixedOutputs = new Set(['Id', 'Errors']);
  // The price members of an answer, in the order of the price columns of a batch's files.
  const kPriceFields = [['Trimpoint', 'Trimpoint (days)'], ['ExcessBeddays', 'Excess bed days'],
    ['BasePrice', 'Base price'], ['ExcessPrice', 'Excess bed day price'],
    ['UnbundledPrice', 'Unbundled price'], ['Price', 'Price']];
  const kMethodFlags = {
    M: 'trauma', B: 'burns', P: 'procedure', G: 'global exception', D: 'diagnosis',
    O: 'other consultation', U: 'ungrouped',
  };

  const state = {
    modes: [],
    mode: null,
    spell: null,      // RecordForm of the spell
    episodes: [],     // RecordForms of the episodes, in order
    downloads: [],    // object URLs of the last file's downloads
    labels: {},       // item name -> label, for the items the hosts label
    descriptions: {}, // TKB -> its description in the code table
    samples: {},      // mode name -> a sample request of it
    explained: null,  // the body of the results shown, and the promise of its explanation
  };

  // ---- small helpers ------------------------------------------------------------------------

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function attributesOf(field) {
    const attributes = {};
    for (const [key, value] of Object.entries(field)) {
      if (key !== 'Name' && key !== 'Type') attributes[key] = String(value);
    }
    return attributes;
  }

  function positiveInt(text, fallback) {
    const number = /^\d+$/.test(text || '') ? parseInt(text, 10) : NaN;
    return Number.isFinite(number) && number > 0 ? number : fallback;
  }

  // Dates travel as eight digits, year, month, day; a date input holds YYYY-MM-DD.
  function inputDate(compact) {
    const m = /^(\d{4})(\d{2})(\d{2})$/.exec(compact || '');
    return m ? `${m[1]}-${m[2]}-${m[3]}` : '';
  }

  function compactDate(iso) {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(iso || '');
    return m ? m[1] + m[2] + m[3] : iso;
  }

  function addDays(compact, days) {
    const m = /^(\d{4})(\d{2})(\d{2})$/.exec(compact || '');
    if (!m) return null;
    const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
    const date = new Date(Date.UTC(year, month - 1, day));
    if (date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 ||
        date.getUTCDate() !== day) {
      return null;  // not a real date
    }
    date.setUTCDate(date.getUTCDate() + days);
    const pad = (n, width) => String(n).padStart(width, '0');
    return pad(date.getUTCFullYear(), 4) + pad(date.getUTCMonth() + 1, 2) +
        pad(date.getUTCDate(), 2);
  }

  // The value an "incrementOnCopy" item takes in the next episode, or null when the previous
  // value is neither a date nor a whole number.
  function incremented(value, step, isDate) {
    if (isDate) return addDays(value, step);
    if (!/^-?\d+$/.test(value)) return null;
    const next = String(parseInt(value, 10) + step);
    // Keep the width of a value written with leading zeros ("07" becomes "08").
    return /^0\d/.test(value) ? next.padStart(value.length, '0') : next;
  }

  // ---- one item of a record -----------------------------------------------------------------

  // An input (or, for a list item, a repeatable row of inputs) for one schema field.
  class ItemControl {
    constructor(field, recordKey) {
      this.name = field.Name;
      this.isList = field.Type === 'stringarray';
      this.attributes = attributesOf(field);
      this.required = this.attributes.required === 'true';
      this.uppercase = this.attributes.uppercase === 'true';
      this.isDate = this.attributes.date === 'true';
      // A required list needs its first "requiredLimit" elements (one when not given).
      this.requiredCount = !this.required ? 0 :
          this.isList ? positiveInt(this.attributes.requiredLimit, 1) : 1;
      this.inputId = `${recordKey}-${this.name}`;

      this.root = element('div', 'item');
      this.root.dataset.item = this.name;
      const label = element('label', 'item-heading');
      label.htmlFor = this.inputId;
      label.append(element('span', 'item-name', this.name));
      if (this.required) {
        const mark = element('span', 'required-mark', '*');
        mark.title = 'required';
        label.append(mark);
      }
      const text = state.labels[this.name];
      if (text) label.append(element('span', 'item-label', text));
      if (this.attributes.default !== undefined) {
        this.defaultBadge = element('span', 'default-badge', 'default');
        this.defaultBadge.title = `the schema's default, "${this.attributes.default}"`;
        this.defaultBadge.hidden = true;
        label.append(this.defaultBadge);
        // A typed change; the page's own changes call markDefault() themselves.
        this.root.addEventListener('input', () => this.markDefault());
      }
      this.root.append(label);
      this.inputs = [];
      if (this.isList) {
        this.rows = element('div', 'list-rows');
        const add = element('button', 'add-element', '+');
        add.type = 'button';
        add.title = `another ${this.name}`;
        add.setAttribute('aria-label', `Add a ${this.name} element`);
        add.addEventListener('click', () => this.addRow('').focus());
        this.root.append(this.rows, add);
      } else {
        this.root.append(this.newInput(''));
      }
      this.errors = element('ul', 'item-errors');
      this.root.append(this.errors);
    }

    newInput(value) {
      const input = element('input');
      input.type = this.isDate ? 'date' : 'text';
      input.dataset.item = this.name;
      if (this.uppercase) {
        input.classList.add('uppercase');
        input.addEventListener('input', () => {
          const start = input.selectionStart;
          const end = input.selectionEnd;
          input.value = input.value.toUpperCase();
          input.setSelectionRange(start, end);
        });
      }
      if (this.inputs.length === 0) input.id = this.inputId;
      this.inputs.push(input);
      this.setInput(input, value);
      if (this.inputs.length <= this.requiredCount) {
        input.setAttribute('aria-required', 'true');
        input.required = true;
      }
      return input;
    }

    setInput(input, value) {
      const text = this.uppercase ? String(value).toUpperCase() : String(value);
      input.value = this.isDate ? inputDate(text) : text;
    }

    addRow(value) {
      const row = element('div', 'list-row');
      const input = this.newInput(value);
      const remove = element('button', 'remove-element', '−');
      remove.type = 'button';
      remove.title = 'remove this element';
      remove.setAttribute('aria-label', `Remove this ${this.name} element`);
      remove.addEventListener('click', () => this.removeRow(row, input));
      row.append(element('span', 'position'), input, remove, element('span', 'element-error'));
      this.rows.append(row);
      this.numberRows();
      this.markDefault();
      return input;
    }

    // Positions are shown from 1, as an analyst counts them ("Diagnosis 1" is the primary).
    numberRows() {
      this.inputs.forEach((input, i) => {
        input.parentElement.querySelector('.position').textContent = String(i + 1);
        input.setAttribute('aria-label', `${this.name} ${i + 1}`);
      });
    }

    removeRow(row, input) {
      if (this.inputs.length <= Math.max(1, this.requiredCount)) {
        input.value = '';
      } else {
        this.inputs.splice(this.inputs.indexOf(input), 1);
        row.remove();
        this.inputs.forEach((each, i) => {
          if (i === 0) each.id = this.inputId;
          else each.removeAttribute('id');
          each.required = i < this.requiredCount;
        });
        this.numberRows();
      }
      // As a typed change: the default mark and the request's JSON follow it.
      this.root.dispatchEvent(new Event('input', { bubbles: true }));
    }

    // The values as the user sees them (dates as eight digits), surrounding blanks removed.
    values() {
      return this.inputs.map((input) => {
        const text = this.isDate ? compactDate(input.value) : input.value;
        return (this.uppercase ? text.toUpperCase() : text).trim();
      });
    }

    setValues(values) {
      if (!this.isList) {
        this.setInput(this.inputs[0], values.length > 0 ? values[0] : '');
        this.markDefault();
        return;
      }
      this.rows.replaceChildren();
      this.inputs = [];
      const count = Math.max(1, this.requiredCount, values.length);
      for (let i = 0; i < count; ++i) this.addRow(i < values.length ? values[i] : '');
    }

    // The initial values: the "default" attribute, or nothing.
    defaults() {
      return this.attributes.default !== undefined ? [this.attributes.default] : [];
    }

    // The values the request carries: blank elements at the end of a list left out.
    sentValues() {
      const values = this.values();
      while (values.length > 0 && values[values.length - 1] === '') values.pop();
      return values;
    }

    // Shows whether the item still holds its schema default (which is sent like any value).
    markDefault() {
      if (!this.defaultBadge) return;
      const defaults = this.defaults().map((value) => value.trim());
      const values = this.sentValues();
      const atDefault = values.length === defaults.length &&
          values.every((value, i) => value === defaults[i]);
      this.defaultBadge.hidden = !atDefault;
      this.root.classList.toggle('at-default', atDefault);
    }

    // Marks the required inputs left blank; true when there is one.
    checkRequired() {
      const values = this.values();
      let missing = false;
      this.inputs.forEach((input, i) => {
        const blank = i < this.requiredCount && values[i] === '';
        input.classList.toggle('missing', blank);
        input.setAttribute('aria-invalid', blank ? 'true' : 'false');
        missing = missing || blank;
      });
      if (missing) this.addError('required', 'missing-note');
      return missing;
    }

    // An error of the response beside the input (the element `index` of a list item).
    showError(text, index) {
      const at = /^\d+$/.test(index || '') ? parseInt(index, 10) : -1;
      if (this.isList && at >= 0 && at < this.inputs.length) {
        const slot = this.inputs[at].parentElement.querySelector('.element-error');
        slot.textContent = slot.textContent ? `${slot.textContent}; ${text}` : text;
        this.inputs[at].classList.add('has-error');
        return;
      }
      this.inputs.forEach((input) => input.classList.add('has-error'));
      this.addError(text, 'grouping-error');
    }

    addError(text, className) {
      this.errors.append(element('li', className, text));
    }

    clearMarks() {
      this.errors.replaceChildren();
      for (const input of this.inputs) {
        input.classList.remove('missing', 'has-error');
        input.removeAttribute('aria-invalid');
      }
      for (const slot of this.root.querySelectorAll('.element-error')) slot.textContent = '';
    }
  }

  // ---- a record: the spell or one episode ---------------------------------------------------

  class RecordForm {
    constructor(fields, recordKey, container) {
      this.controls = new Map();
      this.container = container;
      for (const field of fields) {
        const control = new ItemControl(field, recordKey);
        this.controls.set(field.Name, control);
        container.append(control.root);
      }
    }

    fillDefaults() {
      for (const control of this.controls.values()) control.setValues(control.defaults());
    }

    // The record's members for the request: texts and lists of texts. Blank texts are left out,
    // and so are blank elements at the end of a list; a blank inside a list keeps its place, so
    // that the plug-in names it by its index.
    requestMembers() {
      const members = {};
      for (const [name, control] of this.controls) {
        const values = control.sentValues();
        if (values.length === 0) continue;
        members[name] = control.isList ? values : values[0];
      }
      return members;
    }

    // Sets every item from the members of a request (an item it lacks is left blank).
    fill(members) {
      for (const [name, control] of this.controls) {
        const value = members[name];
        control.setValues(value === undefined ? [] : Array.isArray(value) ? value : [value]);
      }
    }

    checkRequired() {
      let missing = false;
      for (const control of this.controls.values()) {
        missing = control.checkRequired() || missing;
      }
      return missing;
    }

    clearMarks() {
      for (const control of this.controls.values()) control.clearMarks();
    }
  }

  // ---- the single-spell form ----------------------------------------------------------------

  function buildForm() {
    const mode = state.mode;
    const spellItems = byId('spell-fields').querySelector('.items');
    spellItems.replaceChildren();
    state.spell = new RecordForm(mode.InputSpellFields || [], 'spell', spellItems);
    state.spell.fillDefaults();
    byId('episodes').replaceChildren();
    state.episodes = [];
    addEpisode();
    hideResults();
    const sample = byId('load-sample');
    sample.disabled = !state.samples[mode.Name];
    sample.title = sample.disabled ? `the build holds no sample request of ${mode.Name}` :
      `fills the form with a sample request of ${mode.Name}`;
  }

  // Fills the form with `request` (of the chosen mode), episode by episode.
  function fillForm(request) {
    buildForm();
    const spell = request.Spell || {};
    const episodes = Array.isArray(spell.Episodes) ? spell.Episodes : [];
    while (state.episodes.length < episodes.length && state.episodes.length < maxEpisodes()) {
      addEpisode();
    }
    state.spell.fill(spell);
    state.episodes.forEach((record, i) => record.fill(episodes[i] || {}));
    refreshRequestJson();
  }

  function loadSample() {
    const sample = state.samples[state.mode.Name];
    if (!sample) return;
    fillForm(sample);
    byId('form-status').textContent = `Sample ${sample.Spell.Id || ''} loaded.`;
    byId('form-status').className = '';
  }

  function episodeFields() {
    return state.mode.InputEpisodeFields || [];
  }

  function maxEpisodes() {
    return Number.isInteger(state.mode.MaxEpisodes) && state.mode.MaxEpisodes > 0 ?
      state.mode.MaxEpisodes : 1;
  }

  function addEpisode() {
    if (state.episodes.length >= maxEpisodes()) return;
    const index = state.episodes.length;
    const fieldset = element('fieldset', 'record episode');
    const legend = element('legend');
    fieldset.append(legend);
    const items = element('div', 'items');
    fieldset.append(items);
    const record = new RecordForm(episodeFields(), `episode${index}`, items);
    record.fieldset = fieldset;
    record.legend = legend;
    const previous = state.episodes[index - 1];
    if (previous) {
      copyFrom(previous, record, index);
    } else {
      record.fillDefaults();
      autoNumber(record, index);
    }
    const remove = element('button', 'remove-episode', 'Remove');
    remove.type = 'button';
    remove.addEventListener('click', () => removeEpisode(record));
    legend.append(element('span', 'episode-title'), remove);
    state.episodes.push(record);
    byId('episodes').append(fieldset);
    renumberEpisodes();
    refreshRequestJson();
  }

  // Episodes are numbered in the page; an "Id" without attributes of its own takes the number.
  function autoNumber(record, index) {
    const id = record.controls.get('Id');
    if (!id) return;
    const attributes = id.attributes;
    if (attributes.persistOnCopy === undefined && attributes.incrementOnCopy === undefined &&
        attributes.default === undefined) {
      id.setValues([String(index + 1)]);
    }
  }

  // A new episode: items with "incrementOnCopy" take the previous value plus that many (days for
  // a date), items with "persistOnCopy" keep the previous values (a list its first
  // "persistOnCopyLimit" elements), every other item starts from its default.
  function copyFrom(previous, record, index) {
    for (const [name, control] of record.controls) {
      const before = previous.controls.get(name).values();
      const attributes = control.attributes;
      let values = control.defaults();
      if (attributes.incrementOnCopy !== undefined) {
        const step = parseInt(attributes.incrementOnCopy, 10);
        const next = Number.isFinite(step) && before.length > 0 ?
          incremented(before[0], step, control.isDate) : null;
        if (next !== null) values = [next];
      } else if (attributes.persistOnCopy === 'true') {
        values = before.slice();
        // A limit of 0 keeps none; only a limit that is absent or not a number keeps all.
        if (control.isList && /^\d+$/.test(attributes.persistOnCopyLimit || '')) {
          values = values.slice(0, parseInt(attributes.persistOnCopyLimit, 10));
        }
      }
      control.setValues(values);
    }
    autoNumber(record, index);
  }

  function removeEpisode(record) {
    if (state.episodes.length <= 1) return;
    state.episodes.splice(state.episodes.indexOf(record), 1);
    record.fieldset.remove();
    renumberEpisodes();
    refreshRequestJson();
  }

  function renumberEpisodes() {
    state.episodes.forEach((record, i) => {
      record.legend.querySelector('.episode-title').textContent = `Episode ${i + 1}`;
      record.fieldset.dataset.episode = String(i);
      record.legend.querySelector('.remove-episode').hidden = state.episodes.length <= 1;
    });
    const add = byId('add-episode');
    const max = maxEpisodes();
    add.disabled = state.episodes.length >= max;
    add.title = add.disabled ? `this mode takes at most ${max} episode${max === 1 ? '' : 's'}` : '';
  }

  function allRecords() {
    return [state.spell, ...state.episodes];
  }

  async function group(event) {
    event.preventDefault();
    const status = byId('form-status');
    allRecords().forEach((record) => record.clearMarks());
    const missing = allRecords().map((record) => record.checkRequired()).some(Boolean);
    if (missing) {
      status.textContent = 'Fill in the required items marked before grouping.';
      status.className = 'error';
      const first = document.querySelector('#spell-form input.missing');
      if (first) first.focus();
      return;
    }
    await send(JSON.stringify(formRequest()), state.mode, true, status);
  }

  // The request the form sends as it stands.
  function formRequest() {
    const spell = state.spell.requestMembers();
    spell.Episodes = state.episodes.map((record) => record.requestMembers());
    return { Group: state.mode.Name, Spell: spell };
  }

  // Sends a request document, shows the response's text in the JSON view and its results as
  // cards, for `mode`; `atInputs` places the errors at the form's inputs too, which is right
  // only for the request the form holds.
  async function send(body, mode, atInputs, status) {
    status.textContent = 'Grouping…';
    status.className = '';
    const responseView = byId('response-json');
    responseView.value = '';
    try {
      const reply = await fetch('/api/group', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body,
      });
      const text = await reply.text();
      responseView.value = indented(text);
      if (!reply.ok) throw new Error(errorText(text, reply.status));
      state.explained = { body, explanation: null };
      showResults(JSON.parse(text), mode, atInputs);
      status.textContent = '';
    } catch (error) {
      status.textContent = `Grouping failed: ${error.message}`;
      status.className = 'error';
    }
  }

  // ---- the JSON view ------------------------------------------------------------------------

  // A JSON text indented for reading (the same document); any other text as it is.
  function indented(text) {
    try {
      return JSON.stringify(JSON.parse(text), null, 2);
    } catch (ignored) {
      return text;
    }
  }

  function refreshRequestJson() {
    if (!state.spell || state.episodes.length === 0) return;
    byId('request-json').value = JSON.stringify(formRequest(), null, 2);
  }

  // Sends the text of the request view as it stands, not as the form would write it.
  async function sendJson() {
    const status = byId('json-status');
    const body = byId('request-json').value;
    let request;
    try {
      request = JSON.parse(body);
    } catch (error) {
      status.textContent = `The request is not JSON: ${error.message}`;
      status.className = 'error';
      return;
    }
    const named = request && typeof request.Group === 'string' &&
      state.modes.find((mode) => mode.Name === request.Group);
    const mode = named || state.mode;
    const atInputs = mode === state.mode &&
      JSON.stringify(request) === JSON.stringify(formRequest());
    if (!atInputs) allRecords().forEach((record) => record.clearMarks());
    await send(body, mode, atInputs, status);
  }

  async function copyText(sourceId, what) {
    const text = byId(sourceId).value;
    const status = byId('json-status');
    try {
      await navigator.clipboard.writeText(text);
    } catch (ignored) {
      // Without the clipboard API (a page not counted as secure), the selection is copied.
      byId(sourceId).select();
      if (!document.execCommand('copy')) {
        status.textContent = 'Copying failed: select the text and copy it.';
        status.className = 'error';
        return;
      }
    }
    status.textContent = `Copied the ${what}.`;
    status.className = '';
  }

  function errorText(body, status) {
    try {
      const parsed = JSON.parse(body);
      if (parsed && typeof parsed.Error === 'string') return parsed.Error;
    } catch (ignored) { /* not JSON */ }
    return `HTTP ${status}`;
  }

  // ---- results ------------------------------------------------------------------------------

  function hideResults() {
    const results = byId('results');
    results.hidden = true;
    results.replaceChildren();
  }

  // The element of a list an error names, counted from 1 ("Diagnosis 2"); the plug-in counts
  // from 0.
  function describeError(error) {
    const index = /^\d+$/.test(error.Index || '') ? ` ${parseInt(error.Index, 10) + 1}` :
      error.Index ? ` ${error.Index}` : '';
    const value = error.Value ? ` (${error.Value})` : '';
    const section = error.Section ? ` (section ${error.Section})` : '';
    return `${error.Field || ''}${index}: ${messageOf(error)}${value}${section}`;
  }

  // The plug-in's message, and for a date it says "is invalid" the form it expects, as the
  // errors file of a batch gives it in its Note column.
  function messageOf(error) {
    const message = error.Message || '';
    if (message !== 'is invalid' || !state.mode) return message;
    const fields = (state.mode.InputEpisodeFields || []).concat(state.mode.InputSpellFields || []);
    const field = fields.find((candidate) => candidate.Name === error.Field);
    return field && attributesOf(field).date === 'true' ? `${message} (expected YYYYMMDD)` :
      message;
  }

  function formatValue(value) {
    if (Array.isArray(value)) return value.length === 0 ? '(none)' : value.join(', ');
    if (typeof value === 'boolean') return value ? 'true' : 'false';
    return value === '' ? '(empty)' : String(value);
  }

  // One card: success, TKB, grouping method flag, the other output items and the errors.
  function resultCard(title, recordKey, answer, outputFields, showOutputs) {
    const card = element('article', 'result');
    card.dataset.record = recordKey;
    const heading = element('h3', '', title);
    const badge = element('span', answer.Success ? 'badge ok' : 'badge failed',
        answer.Success ? 'grouped' : 'not grouped');
    heading.append(' ', badge);
    card.append(heading);
    if (showOutputs) {
      if (answer.TKB !== undefined) {
        const tkb = element('p', 'tkb-line', 'TKB ');
        tkb.append(element('strong', 'tkb', answer.TKB));
        appendDescription(tkb, answer.TKB);
        card.append(tkb);
      }
      if (answer.GroupingMethodFlag !== undefined) {
        const flag = answer.GroupingMethodFlag;
        const line = element('p', 'flag-line', 'Grouping method ');
        line.append(element('strong', 'flag', flag));
        if (kMethodFlags[flag]) line.append(` (${kMethodFlags[flag]})`);
        card.append(line);
      }
      const table = element('table', 'outputs');
      for (const field of outputFields) {
        const name = field.Name;
        if (kFixedOutputs.has(name) || name === 'TKB' || name === 'GroupingMethodFlag') continue;
        if (!(name in answer)) continue;
        const row = element('tr');
        row.dataset.item = name;
        const heading = element('th', '', name);
        if (state.labels[name]) heading.title = state.labels[name];
        const value = element('td', '', formatValue(answer[name]));
        // An output that holds a TKB (an alternative TKB, say) is described as the TKB is.
        if (/TKB/.test(name) && typeof answer[name] === 'string') {
          appendDescription(value, answer[name]);
        }
        row.append(heading, value);
        table.append(row);
      }
      if (table.rows.length > 0) card.append(table);
    }
    if (answer.PriceNote !== undefined) card.append(priceBlock(answer));
    const errors = Array.isArray(answer.Errors) ? answer.Errors : [];
    if (errors.length > 0) {
      const list = element('ul', 'errors');
      for (const error of errors) list.append(element('li', '', describeError(error)));
      card.append(list);
    }
    card.append(whyView(recordKey));
    return card;
  }

  // ---- why: the plug-in's explanation of the results shown ----------------------------------

  // "Why?" on a card: opened, it asks the server for the explanation of the request whose
  // results are shown (once for all the cards) and draws the card's record of it (why.js).
  function whyView(recordKey) {
    const view = element('details', 'why');
    view.append(element('summary', '', 'Why?'));
    const content = element('div', 'why-content', 'Asking the plug-in why…');
    view.append(content);
    const shown = state.explained;
    view.addEventListener('toggle', async () => {
      if (!view.open || view.dataset.state) return;
      view.dataset.state = 'loading';
      try {
        const explanation = await explanationOf(shown);
        content.replaceChildren(TkbWhy.record(explanation, recordKey));
        view.dataset.state = 'shown';
      } catch (error) {
        content.replaceChildren(element('p', 'error', `No explanation: ${error.message}`));
        // Asked again when opened again.
        delete view.dataset.state;
        if (shown) shown.explanation = null;
      }
    });
    return view;
  }

  function explanationOf(shown) {
    if (!shown) return Promise.reject(new Error('no request was sent'));
    if (!shown.explanation) {
      shown.explanation = fetch('/api/explain', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: shown.body,
      }).then(async (reply) => {
        const text = await reply.text();
        if (!reply.ok) throw new Error(errorText(text, reply.status));
        return JSON.parse(text).Explanation;
      });
    }
    return shown.explanation;
  }

  // The price of a record when the server has a tariff: the figures that apply, then the note
  // (why it is not priced, or what its price leaves out).
  function priceBlock(answer) {
    const block = element('div', 'price');
    const table = element('table', 'prices');
    for (const [name, label] of kPriceFields) {
      if (!answer[name]) continue;
      const row = element('tr');
      row.dataset.item = name;
      const money = name.endsWith('Price');
      row.append(element('th', '', label),
          element('td', money ? 'count money' : 'count', money ? moneyText(answer[name]) :
            answer[name]));
      table.append(row);
    }
    if (table.rows.length > 0) block.append(table);
    if (answer.PriceNote) block.append(element('p', 'price-note', answer.PriceNote));
    return block;
  }

  // An exact amount as the server writes it ("12345.50") with thousands separators.
  function moneyText(amount) {
    const [whole, pence] = String(amount).split('.');
    const grouped = whole.replace(/\B(?=(\d{3})+(?!\d))/g, ',');
    return pence === undefined ? grouped : `${grouped}.${pence}`;
  }

  function appendDescription(node, tkb) {
    const text = state.descriptions[tkb];
    if (text) node.append(' ', element('span', 'tkb-description', text));
  }

  function showResults(response, mode, atInputs) {
    const results = byId('results');
    results.replaceChildren();
    results.hidden = false;
    if (!response || typeof response !== 'object' || Object.keys(response).length === 0) {
      results.append(element('p', 'error', 'The plug-in did not take the request (it answered {}).'));
      return;
    }
    const spellTitle = response.Id !== undefined ? `Spell ${response.Id}` : 'Spell';
    results.append(resultCard(spellTitle, 'spell', response, mode.OutputSpellFields || [],
        !mode.HideSpellOutput));
    const episodes = Array.isArray(response.Episodes) ? response.Episodes : [];
    episodes.forEach((answer, i) => {
      const title = `Episode ${i + 1}` + (answer.Id !== undefined ? ` (Id ${answer.Id})` : '');
      results.append(resultCard(title, `episode-${i}`, answer, mode.OutputEpisodeFields || [],
          true));
    });
    if (atInputs) placeErrors(response, episodes);
  }

  // Each error beside the input it names, found by the list the error is in and its "Section".
  // An error belongs to the level of its list unless its "Section" names the other one: in an
  // episode's list it is about that episode, or with "Section" "spell" about the spell; in the
  // spell's list it is about the spell, or with "Section" "episode" about the episodes (say an
  // "Id" that is not unique), and then goes to that item in every episode. A spell's "Id" and an
  // episode's "Id" are different inputs.
  function placeErrors(response, episodes) {
    episodes.forEach((answer, i) => {
      const record = state.episodes[i];
      if (!record || !Array.isArray(answer.Errors)) return;
      for (const error of answer.Errors) {
        placeError(error, error.Section === 'spell' ? [state.spell] : [record], '', error.Index);
      }
    });
    if (!Array.isArray(response.Errors)) return;
    for (const error of response.Errors) {
      // Said of the spell's episodes together, so of no one element of a list.
      if (error.Section === 'episode') placeError(error, state.episodes, 'spell: ', '');
      else placeError(error, [state.spell], '', error.Index);
    }
  }

  function placeError(error, records, prefix, index) {
    for (const record of records) {
      const control = record.controls.get(error.Field);
      if (control) control.showError(prefix + messageOf(error), index);
    }
  }

  // ---- the file tab -------------------------------------------------------------------------

  function fileFormat(file) {
    const chosen = byId('file-format').value;
    if (chosen !== 'auto') return chosen;
    return /\.csv$/i.test(file.name) ? 'csv' : 'jsonl';
  }

  function setProgress(fraction, text) {
    byId('file-progress').hidden = false;
    byId('progress').value = Math.max(0, Math.min(1, fraction));
    byId('progress-text').textContent = text;
  }

  function uploadFile(event) {
    event.preventDefault();
    const status = byId('file-status');
    const file = byId('file').files[0];
    if (!file) {
      status.textContent = 'Choose a file first.';
      status.className = 'error';
      return;
    }
    const format = fileFormat(file);
    const query = new URLSearchParams({ format, mode: state.mode.Name,
      spellColumn: byId('spell-column').value.trim() || 'SpellId' });
    if (byId('allow-unknown-columns').checked) query.set('allowUnknownColumns', '1');
    const summary = byId('summary');
    summary.hidden = true;
    summary.replaceChildren();
    status.textContent = '';
    status.className = '';
    byId('upload').disabled = true;
    setProgress(0, 'Uploading…');

    const request = new XMLHttpRequest();
    let seen = 0;
    let final = null;
    const readLines = (complete) => {
      const text = request.responseText;
      let end = text.indexOf('\n', seen);
      while (end >= 0 || (complete && seen < text.length)) {
        const line = text.slice(seen, end >= 0 ? end : text.length);
        seen = end >= 0 ? end + 1 : text.length;
        if (line.trim() !== '') {
          const message = JSON.parse(line);
          if (message.Progress) {
            const p = message.Progress;
            setProgress(p.Total > 0 ? p.Done / p.Total : 1,
                `Grouping: ${p.Spells} spell${p.Spells === 1 ? '' : 's'} so far`);
          } else {
            final = message;
          }
        }
        end = text.indexOf('\n', seen);
      }
    };
    request.upload.addEventListener('progress', (e) => {
      if (e.lengthComputable) setProgress(e.loaded / e.total, 'Uploading…');
    });
    request.addEventListener('progress', () => {
      if (request.status === 200) readLines(false);
    });
    request.addEventListener('load', () => {
      byId('upload').disabled = false;
      if (request.status !== 200) {
        byId('file-progress').hidden = true;
        status.textContent = `The file was not grouped: ${errorText(request.responseText, request.status)}`;
        status.className = 'error';
        return;
      }
      try {
        readLines(true);
      } catch (error) {
        final = null;
      }
      if (final && typeof final.Error === 'string') {
        status.textContent = `The file was not grouped: ${final.Error}`;
        status.className = 'error';
        return;
      }
      if (!final || !final.Summary) {
        status.textContent = 'The server ended the answer early.';
        status.className = 'error';
        return;
      }
      setProgress(1, 'Done');
      showSummary(final, file.name, format);
    });
    request.addEventListener('error', () => {
      byId('upload').disabled = false;
      status.textContent = 'The server could not be reached.';
      status.className = 'error';
    });
    request.open('POST', `/api/batch?${query}`);
    request.send(file);
  }

  function decodeBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // The summary of an upload: the outcomes of its spells and episodes as sums that add up, the
  // charts of the outcomes, of every TKB (with its description) and of the errors by field and
  // by field and message, the provenance, and the downloads (the results, the summary CSV and
  // the HTML report).
  function showSummary(final, fileName, format) {
    const summary = byId('summary');
    const counts = final.Summary;
    summary.replaceChildren();
    summary.hidden = false;
    summary.append(element('h2', '', `Summary of ${fileName}`));
    const provenance = counts.Provenance || {};
    if (provenance.Warning) {
      summary.append(element('p', 'warning', `Warning: ${provenance.Warning}`));
    }
    summary.append(element('p', 'sum', counts.SpellSum || ''),
        element('p', 'sum', counts.EpisodeSum || ''));
    summary.append(outcomeTable(counts));
    const facts = element('dl', 'counts');
    facts.append(element('dt', '', 'Seconds'),
        element('dd', '', Number(counts.ElapsedSeconds || 0).toFixed(2)));
    summary.append(facts);
    const notes = final.Notes || [];
    if (notes.length > 0) {
      const list = element('ul', 'notes');
      for (const note of notes) list.append(element('li', '', note));
      summary.append(list);
    }
    const outcomes = (counts.Outcomes || []).map((outcome) =>
      ({ Value: outcome.Label, Count: (counts.Spells || {})[outcome.Key] || 0 }));
    summary.append(barChart('Spells by outcome', outcomes, 'outcomes'));
    const tkbEntries = (tkbs) => (tkbs || []).map((entry) =>
      ({ Value: entry.Description ? `${entry.TKB} ${entry.Description}` : entry.TKB,
        Count: entry.Count }));
    if ((counts.SpellTKBs || []).length > 0) {
      summary.append(barChart('TKBs of the spells', tkbEntries(counts.SpellTKBs), 'spell-tkbs'));
    }
    summary.append(barChart('TKBs of the episodes', tkbEntries(counts.EpisodeTKBs), 'tkbs'));
    summary.append(barChart('Errors by field', (counts.ErrorsByField || []).map((entry) =>
      ({ Value: entry.Field || '(none)', Count: entry.Count })), 'error-fields'));
    summary.append(barChart('Errors by field and message', (counts.Errors || []).map((entry) =>
      ({ Value: entry.Field ? `${entry.Field}: ${entry.Message}` : entry.Message,
        Count: entry.Count })), 'errors'));
    if (counts.Prices) summary.append(pricesSection(counts.Prices));
    summary.append(provenanceDetails(provenance));

    for (const url of state.downloads) URL.revokeObjectURL(url);
    state.downloads = [];
    const base = fileName.replace(/\.[^.]*$/, '') || 'extract';
    const links = element('p', 'downloads');
    for (const file of final.Files || []) {
      const blob = new Blob([decodeBase64(file.Base64)], { type: file.Type });
      const url = URL.createObjectURL(blob);
      state.downloads.push(url);
      const link = element('a', 'download', `Download ${base}.${file.Name}`);
      link.href = url;
      link.download = `${base}.${file.Name}`;
      links.append(link);
    }
    summary.append(links);
    if (format === 'jsonl') {
      summary.append(element('p', 'hint', 'JSONL requests name their own mode.'));
    }
    const messages = final.Messages || [];
    if (messages.length > 0) {
      summary.append(element('h3', '', 'Rejected input records'));
      const list = element('ul', 'messages');
      for (const message of messages) list.append(element('li', '', message));
      if (final.MessagesLeftOut > 0) {
        list.append(element('li', '', `… and ${final.MessagesLeftOut} more`));
      }
      summary.append(list);
    }
  }

  // The value of the upload with the server's tariff: its total, a chart of the value by TKB
  // chapter, tables by mode and by route, and what was not priced, by reason.
  function pricesSection(prices) {
    const section = element('section', 'prices');
    section.append(element('h3', '', 'Prices'));
    const priced = prices.Priced || {};
    const notPriced = prices.NotPriced || {};
    const sum = element('p', 'sum', `${(priced.Units || 0).toLocaleString('en')} units priced, ` +
        `value ${moneyText(priced.Value || '0.00')}; ` +
        `${(notPriced.Total || 0).toLocaleString('en')} not priced`);
    sum.dataset.count = 'price-sum';
    section.append(sum);
    section.append(barChart('Value by TKB chapter', (prices.ByChapter || []).map((entry) =>
      ({ Value: entry.Key, Count: Number(entry.Value), Shown: moneyText(entry.Value) })),
    'value-by-chapter'));
    const table = (title, entries, key) => {
      const part = element('table', 'value-table');
      part.dataset.table = key;
      const head = element('tr');
      head.append(element('th', '', title), element('th', 'count', 'Units'),
          element('th', 'count', 'Value'));
      part.append(head);
      for (const entry of entries) {
        const line = element('tr');
        line.dataset.key = entry.Key;
        line.append(element('td', '', entry.Label || entry.Key),
            element('td', 'count', (entry.Units || 0).toLocaleString('en')),
            element('td', 'count', entry.Value === undefined ? '—' : moneyText(entry.Value)));
        part.append(line);
      }
      return part;
    };
    section.append(table('Mode', prices.ByMode || [], 'by-mode'));
    if ((prices.ByRoute || []).length > 0) {
      section.append(table('Route', prices.ByRoute, 'by-route'));
    }
    const reasons = (prices.Reasons || []).filter((reason) => notPriced[reason.Key] > 0)
        .map((reason) => ({ Key: reason.Key, Label: reason.Label, Units: notPriced[reason.Key] }));
    if (reasons.length > 0) section.append(table('Not priced', reasons, 'not-priced'));
    return section;
  }

  // The spells and episodes of each outcome, and their totals: a column adds up to its total.
  // An episode is never rejected (a rejected record has no episodes answered).
  function outcomeTable(counts) {
    const spells = counts.Spells || {};
    const episodes = counts.Episodes || {};
    const table = element('table', 'outcomes');
    const head = element('tr');
    head.append(element('th', '', 'Outcome'), element('th', 'count', 'Spells'),
        element('th', 'count', 'Episodes'));
    table.append(head);
    const row = (label, key, spellCount, episodeCount, className) => {
      const line = element('tr', className);
      const spellCell = element('td', 'count', spellCount.toLocaleString('en'));
      spellCell.dataset.count = key === 'Total' ? 'spells' : `spells-${key}`;
      const episodeCell = element('td', 'count',
          episodeCount === undefined ? '—' : episodeCount.toLocaleString('en'));
      if (episodeCount !== undefined) {
        episodeCell.dataset.count = key === 'Total' ? 'episodes' : `episodes-${key}`;
      }
      line.append(element('td', '', label), spellCell, episodeCell);
      table.append(line);
    };
    for (const outcome of counts.Outcomes || []) {
      row(outcome.Label, outcome.Key, spells[outcome.Key] || 0, episodes[outcome.Key]);
    }
    row('Total', 'Total', spells.Total || 0, episodes.Total || 0, 'total');
    table.querySelector('[data-count="spells-Rejected"]')?.setAttribute('data-count', 'rejected');
    return table;
  }

  // What the summary was made from, folded away: the tool and plug-in, the reference data and
  // the digests of its files, the key, the upload's size and digest, the options and the times.
  function provenanceDetails(provenance) {
    const details = element('details', 'provenance');
    details.append(element('summary', '', 'Provenance'));
    const facts = element('dl', 'counts');
    const add = (label, value) => facts.append(element('dt', '', label),
        element('dd', '', value === undefined || value === '' ? '—' : String(value)));
    add('Tool', provenance.Tool);
    add('Plug-in', `${provenance.Library || ''} ${provenance.LibraryVersion || ''}`.trim());
    add('Plug-in file', provenance.Plugin);
    add('Reference data', provenance.DataFolder);
    add('Sample data', provenance.SampleData ? 'yes' : 'no');
    const builtIn = 'the built-in development key';
    add('Data key', !provenance.BuiltInKey ? provenance.DataKey :
      provenance.DataKey === 'built-in' ? builtIn : `${provenance.DataKey} (${builtIn})`);
    add('Options', (provenance.Options || []).map(([name, value]) =>
      (value ? `${name}=${value}` : name)).join(' '));
    add('Started', provenance.Started);
    add('Ended', provenance.Ended);
    details.append(facts);
    const files = (title, records) => {
      const table = element('table', 'files');
      const head = element('tr');
      head.append(element('th', '', title), element('th', 'count', 'Bytes'),
          element('th', '', 'SHA-256'));
      table.append(head);
      for (const record of records || []) {
        const line = element('tr');
        line.append(element('td', '', record.Name), element('td', 'count', String(record.Bytes)),
            element('td', 'digest', record.SHA256));
        table.append(line);
      }
      return table;
    };
    details.append(files('Reference data file', provenance.DataFiles),
        files('Input', provenance.Inputs));
    if (provenance.Tariffs) details.append(files('Tariff', provenance.Tariffs));
    return details;
  }

  // A horizontal bar chart as inline SVG: one bar per value, its length the count.
  function barChart(title, entries, key) {
    const kSvg = 'http://www.w3.org/2000/svg';
    const figure = element('figure', 'chart');
    figure.dataset.chart = key;
    figure.append(element('figcaption', '', title));
    if (entries.length === 0) {
      figure.append(element('p', 'hint', 'none'));
      return figure;
    }
    const labelWidth = 300;
    const barSpace = 300;
    const rowHeight = 22;
    // Room after the longest bar for its figure.
    const figureSpace = Math.max(60, ...entries.map((entry) =>
      8 * (entry.Shown === undefined ? String(entry.Count) : entry.Shown).length + 12));
    const width = labelWidth + barSpace + figureSpace;
    const height = entries.length * rowHeight + 4;
    const svg = document.createElementNS(kSvg, 'svg');
    svg.setAttribute('viewBox', `0 0 ${width} ${height}`);
    svg.setAttribute('width', String(width));
    svg.setAttribute('height', String(height));
    svg.setAttribute('role', 'img');
    svg.setAttribute('aria-label', title);
    const largest = Math.max(...entries.map((entry) => entry.Count), 1);
    entries.forEach((entry, i) => {
      const y = i * rowHeight + 2;
      const group = document.createElementNS(kSvg, 'g');
      group.setAttribute('class', 'bar');
      const tip = document.createElementNS(kSvg, 'title');
      const shown = entry.Shown === undefined ? String(entry.Count) : entry.Shown;
      tip.textContent = `${entry.Value}: ${shown}`;
      const label = document.createElementNS(kSvg, 'text');
      label.setAttribute('x', String(labelWidth - 6));
      label.setAttribute('y', String(y + rowHeight * 0.7));
      label.setAttribute('text-anchor', 'end');
      const text = entry.Value === '' ? '(blank)' : entry.Value;
      label.textContent = text.length > 40 ? `${text.slice(0, 39)}…` : text;
      const bar = document.createElementNS(kSvg, 'rect');
      bar.setAttribute('x', String(labelWidth));
      bar.setAttribute('y', String(y + 3));
      bar.setAttribute('height', String(rowHeight - 6));
      bar.setAttribute('width', String(Math.max(1, (entry.Count / largest) * barSpace)));
      const count = document.createElementNS(kSvg, 'text');
      count.setAttribute('x', String(labelWidth + (entry.Count / largest) * barSpace + 6));
      count.setAttribute('y', String(y + rowHeight * 0.7));
      count.setAttribute('class', 'count');
      count.textContent = shown;
      group.append(tip, label, bar, count);
      svg.append(group);
    });
    figure.append(svg);
    return figure;
  }

  // ---- page set-up --------------------------------------------------------------------------

  function selectTab(single) {
    byId('tab-single').setAttribute('aria-selected', String(single));
    byId('tab-file').setAttribute('aria-selected', String(!single));
    byId('single-panel').hidden = !single;
    byId('file-panel').hidden = single;
  }

  function chooseMode(name) {
    state.mode = state.modes.find((mode) => mode.Name === name) || state.modes[0];
    buildForm();
    byId('form-status').textContent = '';
  }

  async function start() {
    byId('tab-single').addEventListener('click', () => selectTab(true));
    byId('tab-file').addEventListener('click', () => selectTab(false));
    byId('add-episode').addEventListener('click', addEpisode);
    byId('spell-form').addEventListener('submit', group);
    byId('file-form').addEventListener('submit', uploadFile);
    byId('load-sample').addEventListener('click', loadSample);
    for (const kind of ['input', 'change']) {
      byId('spell-form').addEventListener(kind, refreshRequestJson);
    }
    byId('send-json').addEventListener('click', sendJson);
    byId('copy-request').addEventListener('click', () => copyText('request-json', 'request'));
    byId('copy-response').addEventListener('click', () => copyText('response-json', 'response'));
    const status = byId('page-status');
    try {
      const [schema, labels, descriptions, samples] = await Promise.all(
        ['/api/schema', '/api/labels', '/api/tkb-descriptions', '/api/samples'].map(
          async (route) => {
            const reply = await fetch(route);
            if (!reply.ok) throw new Error(`${route}: HTTP ${reply.status}`);
            return reply.json();
          }));
      state.modes = (schema.SpellEpisode && schema.SpellEpisode.Modes) || [];
      Object.assign(state, { labels, descriptions, samples });
    } catch (error) {
      status.textContent = `The schema could not be loaded: ${error.message}`;
      status.className = 'error';
      return;
    }
    if (state.modes.length === 0) {
      status.textContent = 'The plug-in offers no grouping mode.';
      status.className = 'error';
      return;
    }
    const select = byId('mode');
    for (const mode of state.modes) {
      const option = element('option', '', mode.Description || mode.Name);
      option.value = mode.Name;
      select.append(option);
    }
    select.disabled = false;
    select.addEventListener('change', () => chooseMode(select.value));
    chooseMode(state.modes[0].Name);
    status.textContent = '';
    status.hidden = true;
  }

  start();
})();
