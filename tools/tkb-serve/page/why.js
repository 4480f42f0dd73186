// The "Why?" view of the tkb-serve page: one record of the plug-in's explanation document drawn
// as a tree, in the order a coder reads it: the outcome and the TKB choice, how a spell chose its
// reporting episode, the checks that failed, then each step with its trigger searches, the rule
// lists tried (pass or fail, the element that decided each rule marked) and what the step wrote.
// What was tried and rejected is folded away in <details>. Every text goes in as text: nothing of
// the document is ever read as HTML. page.js calls TkbWhy.record with the document.
'use strict';

const TkbWhy = (function () {
  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  function code(text) {
    return element('code', '', text);
  }

  // A line of text and nodes: strings become text, nodes go in as they are.
  function line(tag, className, ...parts) {
    const node = element(tag, className);
    for (const part of parts) node.append(part instanceof Node ? part : String(part));
    return node;
  }

  function section(title, className) {
    const node = element('section', `why-section ${className}`);
    node.append(element('h4', '', title));
    return node;
  }

  function passFail(outcome) {
    return element('span', outcome ? 'why-pass' : 'why-fail', outcome ? 'pass' : 'fail');
  }

  // Folds `nodes` away under `summary`; nothing when there are none.
  function folded(summary, nodes, className) {
    if (nodes.length === 0) return null;
    const details = element('details', `why-rejected ${className || ''}`.trim());
    details.append(element('summary', '', summary));
    details.append(...nodes);
    return details;
  }

  // "1 entry", "2 entries": `count` and the noun, singular or plural.
  function counted(count, one, many) {
    return `${count} ${count === 1 ? one : many}`;
  }

  function appendIf(parent, node) {
    if (node) parent.append(node);
  }

  function valueText(value) {
    if (value === null || value === undefined) return '(none)';
    if (Array.isArray(value)) return value.length === 0 ? '(empty list)' : value.join(', ');
    return value === '' ? '(blank)' : String(value);
  }

  function times(item) {
    return item && item.Times > 1 ? element('span', 'why-times', ` ×${item.Times}`) : '';
  }

  // ---- rules --------------------------------------------------------------------------------

  // What the rule tests, as one line: "DataItemInList: Diagnosis 2–20 in CCList, threshold 3".
  function ruleTest(rule) {
    if (rule.Function === 'True') return [element('span', 'why-function', 'always holds')];
    const parts = [element('span', 'why-function', rule.Function || 'rule'), ': '];
    if (rule.Item) parts.push(code(rule.Item));
    const range = Array.isArray(rule.Range) ? rule.Range : null;
    if (range && !(range[0] === 1 && range[1] === 1)) parts.push(` ${range[0]}–${range[1]}`);
    if (rule.List) parts.push(' in ', code(rule.List));
    if (rule.Threshold !== undefined && rule.Threshold !== null && rule.Threshold !== 0 &&
        rule.Threshold !== '') {
      parts.push(`, threshold ${rule.Threshold}`);
    }
    return parts;
  }

  // The element that decided a rule, marked.
  function decider(rule) {
    const found = rule.Element;
    if (found === null || found === undefined) {
      return rule.Outcome || rule.Function === 'True' ? [] : [' — nothing matched'];
    }
    if (found.Sum !== undefined) return [' — sum ', element('mark', 'why-decider', found.Sum)];
    const at = found.Position > 0 ? `element ${found.Position} ` : 'value ';
    return [` — ${at}`, element('mark', 'why-decider', valueText(found.Value))];
  }

  function rules(list) {
    const node = element('ul', 'why-rules');
    for (const rule of list || []) {
      const item = line('li', rule.Outcome ? 'why-rule pass' : 'why-rule fail',
          passFail(rule.Outcome), ' ', ...ruleTest(rule), ...decider(rule));
      node.append(item);
    }
    return node;
  }

  // A rule list tried: its name, pass or fail, and its rules.
  function ruleList(kind, name, outcome, list, extra) {
    const node = element('div', `why-list ${outcome ? 'pass' : 'fail'}`);
    node.append(line('p', 'why-list-head', `${kind} `, code(name || '(unnamed)'), ' ',
        passFail(outcome), ...(extra || [])));
    if (list && list.length > 0) node.append(rules(list));
    return node;
  }

  // ---- trigger searches ---------------------------------------------------------------------

  function entry(found) {
    const result = found.Result ? [' → ', element('strong', 'why-result', found.Result)] : [];
    const detail = found.Detail ? [' ', code(found.Detail)] : [];
    return ruleList('Entry', found.List, found.Outcome, found.Rules, result.concat(detail));
  }

  // A group of a trigger: its gate and, when the gate held, its entries; the entry that held is
  // shown and those tried before it are folded away.
  function group(tried, decisive) {
    const node = ruleList('Group gate', tried.Gate, tried.Outcome, tried.Rules);
    if (decisive) node.classList.add('why-decisive');
    const entries = Array.isArray(tried.Entries) ? tried.Entries : [];
    const held = entries.findIndex((candidate) => candidate.Outcome);
    if (held < 0) {
      appendIf(node, folded(`${counted(entries.length, 'entry', 'entries')} tried, none held`,
          entries.map(entry)));
      return node;
    }
    appendIf(node, folded(`${counted(held, 'entry', 'entries')} before it that did not hold`,
        entries.slice(0, held).map(entry)));
    const taken = entry(entries[held]);
    taken.classList.add('why-decisive');
    node.append(taken);
    return node;
  }

  function search(searched) {
    const node = element('div', 'why-search');
    const table = searched.Table;
    const value = element('mark', 'why-decider', valueText(searched.Value));
    node.append(table ? line('p', 'why-search-head', 'Table ', code(table.Key || '?'), ' by ',
      code(table.Item || '?'), ': value ', value,
      searched.Found ? ' found' : ' not in the table', times(searched)) :
      line('p', 'why-search-head', 'Groups of no table', times(searched)));
    const groups = Array.isArray(searched.Groups) ? searched.Groups : [];
    const decisive = groups.findIndex((tried) => tried.Outcome &&
        (tried.Entries || []).some((candidate) => candidate.Outcome));
    const others = groups.filter((_, i) => i !== decisive).map((tried) => group(tried, false));
    if (decisive < 0) {
      const tried = counted(groups.length, 'group', 'groups');
      appendIf(node, folded(`${tried} tried, none held an entry`, others));
    } else {
      appendIf(node, folded(counted(others.length, 'rejected alternative', 'rejected alternatives'),
          others));
      node.append(group(groups[decisive], true));
    }
    const match = searched.Match;
    node.append(match ? line('p', 'why-match', 'Taken: ', element('strong', 'why-result',
        match.Result), match.Detail ? ' ' : '', match.Detail ? code(match.Detail) : '') :
      element('p', 'why-match none', 'Nothing taken from this search.'));
    return node;
  }

  // ---- steps --------------------------------------------------------------------------------

  // A list written as its first elements says how many it holds.
  function written(value, count) {
    const text = valueText(value);
    return Array.isArray(value) && count > value.length ?
      `${text} … (the first ${value.length} of ${count})` : text;
  }

  function wrote(changes) {
    const table = element('table', 'why-wrote');
    const head = element('tr');
    head.append(element('th', '', 'Item'), element('th', '', 'Before'), element('th', '', 'After'));
    table.append(head);
    for (const change of changes) {
      const row = element('tr');
      row.dataset.item = change.Item;
      row.append(line('td', '', code(change.Item)),
          element('td', '', written(change.Before, change.BeforeCount)),
          element('td', 'why-after', written(change.After, change.AfterCount)));
      table.append(row);
    }
    return table;
  }

  function errorList(errors, className) {
    const list = element('ul', `why-errors ${className || ''}`.trim());
    for (const error of errors) {
      const value = error.Value ? ` (${error.Value})` : '';
      list.append(element('li', '', `${error.Field || ''}: ${error.Message || ''}${value}`));
    }
    return list;
  }

  function hasEffect(step) {
    return (step.Searches || []).some((searched) => searched.Found) ||
      ['Evaluations', 'Wrote', 'Added'].some((member) =>
        Array.isArray(step[member]) && step[member].length > 0);
  }

  // The searches whose value the table does not hold, in one line folded away.
  function notFound(searches) {
    if (searches.length === 0) return null;
    const list = line('p', 'why-not-found', ...searches.flatMap((searched, i) => [
      i > 0 ? ', ' : '', code((searched.Table || {}).Key || '?'), ` (${valueText(searched.Value)})`,
      times(searched)]));
    const tables = counted(searches.length, 'table', 'tables');
    return folded(`${tables} without the value looked up`, [list]);
  }

  function step(ran) {
    const node = element('details', 'why-step');
    node.dataset.step = ran.Step;
    // Open where the step decided something: a search that gave a result, or errors recorded.
    node.open = (ran.Searches || []).some((searched) => searched.Match) ||
      (Array.isArray(ran.Added) && ran.Added.length > 0);
    const changes = Array.isArray(ran.Wrote) ? ran.Wrote : [];
    const summary = line('summary', '', element('strong', '', ran.Step || '(outside any step)'));
    if (changes.length > 0) {
      summary.append(': wrote ', changes.map((change) => change.Item).join(', '));
    }
    node.append(summary);
    const searches = ran.Searches || [];
    appendIf(node, notFound(searches.filter((searched) => !searched.Found)));
    for (const searched of searches.filter((one) => one.Found)) node.append(search(searched));
    for (const evaluated of ran.Evaluations || []) {
      node.append(ruleList('Rule list', evaluated.List, evaluated.Outcome, evaluated.Rules,
          [times(evaluated)]));
    }
    if (changes.length > 0) node.append(wrote(changes));
    if (Array.isArray(ran.Added) && ran.Added.length > 0) {
      node.append(element('p', 'why-note', 'Errors recorded:'), errorList(ran.Added));
    }
    return node;
  }

  // ---- the record ---------------------------------------------------------------------------

  // The last value a step of `record` wrote to `item`, or null.
  function lastWritten(record, item) {
    let value = null;
    for (const ran of record.Steps || []) {
      for (const change of ran.Wrote || []) {
        if (change.Item === item) value = change.After;
      }
    }
    return value;
  }

  function outcome(record) {
    const node = section('Outcome', 'why-outcome');
    // The modes that choose among candidates say so in their choice; the others' steps write it.
    const choice = record.Choice || {};
    const tkb = choice.TKB || lastWritten(record, 'TKB');
    const flag = choice.Flag || lastWritten(record, 'GroupingMethodFlag');
    const grouped = tkb ? [record.Success ? ' to ' : ': TKB ', element('strong', 'why-result', tkb)]
      : [];
    node.append(line('p', '', record.Success ? 'Grouped' : 'Not grouped', ...grouped,
        flag ? ` (flag ${flag})` : ''));
    const reasons = Array.isArray(record.Reasons) ? record.Reasons : [];
    if (reasons.length > 0) {
      const list = element('ul', 'why-reasons');
      for (const reason of reasons) list.append(element('li', '', reason));
      node.append(list);
    }
    return node;
  }

  function choiceOf(choice) {
    const node = section('TKB choice', 'why-choice');
    const candidates = Array.isArray(choice.Candidates) ? choice.Candidates : [];
    const list = element('ol', 'why-candidates');
    for (const candidate of candidates) {
      const taken = candidate.Item === choice.Taken;
      const item = line('li', taken ? 'why-decisive' : 'why-passed-over', code(candidate.Item),
          ' ', element('strong', '', valueText(candidate.Value)),
          candidate.Flag ? ` (flag ${candidate.Flag})` : '', taken ? ' — taken' : '');
      list.append(item);
    }
    node.append(candidates.length > 0 ? list : element('p', '', 'No candidates.'));
    if (choice.Taken === null || choice.Taken === undefined) {
      node.append(line('p', 'why-choice-reason', 'None taken: ',
          element('strong', '', choice.Reason || 'no reason given')));
    }
    return node;
  }

  function reporting(chosen) {
    const node = section('Reporting episode', 'why-reporting');
    const by = {
      trauma: 'the first episode has a trauma candidate',
      procedure: 'it holds the dominant procedure of the spell',
      diagnosis: 'its primary diagnosis ranks highest in the diagnosis hierarchy',
      first: 'no episode stood out, so the first is taken',
    };
    node.append(line('p', '', 'Episode ', element('strong', '', chosen.Episode), ': ',
        by[chosen.By] || chosen.By || ''));
    const procedure = chosen.Procedure;
    if (procedure) {
      node.append(line('p', '', 'Dominant procedure ', element('mark', 'why-decider',
          procedure.Code), ` at position ${procedure.Position}, rank ${procedure.Rank}`));
    }
    const diagnoses = Array.isArray(chosen.Diagnoses) ? chosen.Diagnoses : [];
    if (diagnoses.length > 0) {
      const table = element('table', 'why-diagnoses');
      const head = element('tr');
      head.append(element('th', '', 'Episode'), element('th', '', 'Primary diagnosis'),
          element('th', '', 'Rank'));
      table.append(head);
      for (const compared of diagnoses) {
        const row = element('tr', compared.Episode === chosen.Episode ? 'why-decisive' : '');
        row.append(element('td', '', compared.Episode), element('td', '', compared.Code),
            element('td', '', compared.Rank === null ? '(not ranked)' : compared.Rank));
        table.append(row);
      }
      node.append(table);
    }
    return node;
  }

  function merged(lists) {
    const node = section('Merged lists', 'why-merged');
    for (const [name, codes] of Object.entries(lists)) {
      node.append(line('p', '', code(name), ': ', valueText(codes)));
    }
    return node;
  }

  function checks(failed) {
    const node = section('Checks that failed', 'why-checks');
    const list = element('ul', '');
    for (const check of failed) {
      const position = check.Position !== undefined && check.Position !== null &&
        check.Position !== '' ? ` ${Number(check.Position) + 1}` : '';
      const against = check.List ? [' against ', code(check.List)] : [];
      const replaced = check.Replacement ? `; replaced by ${check.Replacement}` : '';
      list.append(line('li', '', code(`${check.Item}${position}`), ' ',
          element('mark', 'why-decider', valueText(check.Value)), ` is ${check.Outcome}`,
          ...against, replaced));
    }
    node.append(list);
    return node;
  }

  function steps(ran) {
    const node = section('Steps', 'why-steps');
    const idle = [];
    for (const one of ran) {
      if (hasEffect(one)) {
        node.append(step(one));
      } else {
        idle.push(element('li', '', one.Step || '(outside any step)'));
      }
    }
    if (idle.length > 0) {
      const list = element('ul', '');
      list.append(...idle);
      const idleSteps = counted(idle.length, 'step', 'steps');
      appendIf(node, folded(`${idleSteps} that found and changed nothing`, [list]));
    }
    return node;
  }

  // The explanation of one record of `document`: `recordKey` is "spell" or "episode-N" (N from
  // 0), as the result cards name theirs.
  function record(document, recordKey) {
    const records = Array.isArray(document && document.Records) ? document.Records : [];
    const episode = /^episode-(\d+)$/.exec(recordKey);
    const found = records.find((candidate) => episode ?
      candidate.Record === 'episode' && candidate.Episode === Number(episode[1]) + 1 :
      candidate.Record === 'spell');
    const node = element('div', 'why-record');
    if (!found) {
      node.append(element('p', 'why-note', episode ? 'The plug-in gave no explanation of this ' +
          'episode.' : 'This mode groups each episode on its own: the spell has no grouping of ' +
          'its own to explain; see the episodes.'));
      return node;
    }
    node.append(outcome(found));
    if (found.Choice) node.append(choiceOf(found.Choice));
    if (found.Reporting) node.append(reporting(found.Reporting));
    if (found.Merged) node.append(merged(found.Merged));
    if (Array.isArray(found.Checks) && found.Checks.length > 0) node.append(checks(found.Checks));
    if (Array.isArray(found.Steps) && found.Steps.length > 0) node.append(steps(found.Steps));
    if (Array.isArray(found.Errors) && found.Errors.length > 0) {
      const errors = section('Errors', 'why-record-errors');
      errors.append(errorList(found.Errors));
      node.append(errors);
    }
    const omitted = document.Omitted || {};
    if (omitted.Searches > 0 || omitted.Rules > 0 || omitted.Checks > 0) {
      node.append(element('p', 'why-note', `Not shown: ${omitted.Searches || 0} searches, ` +
          `${omitted.Rules || 0} rules and ${omitted.Checks || 0} checks past the bound of the ` +
          'explanation.'));
    }
    return node;
  }

  return { record };
})();
