#!/usr/bin/env python3
"""Keeps the house true: the layering of the libraries, the generated parts of
docs/architecture.md (the library picture and the hooks table), the paths
the README and docs/ name, and one type to a name in the product.

  scripts/architecture.py check  [--graph FILE]   what CTest runs
  scripts/architecture.py update [--graph FILE]   rewrites the generated parts

FILE is the link graph the configure step writes (build/tellomar-link-graph.txt,
by tellomar_write_link_graph in cmake/Tellomar.cmake): a line per target,
"name KIND: the targets it links".
"""
import argparse
import functools
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))

# The libraries bottom up: each may link only the ones before it.
ORDER = ['base', 'engine', 'model', 'orders', 'documents', 'money', 'sync', 'messaging',
         'channels', 'reports', 'controls', 'shell', 'forms', 'matrix', 'backoffice', 'program']
# These link Qt Core and no other Qt module: a window they need is an
# interface the widget libraries implement.
CORE_ONLY = ORDER[:ORDER.index('controls')]

# Hooks the program leaves empty on purpose, with the reason. Every other
# hook, and every part of a hooks struct, must be filled by program code.
EMPTY_ON_PURPOSE = {
    'DepotFormHooks()': 'the warehouse asks with its own dialogs; tests answer in their place',
    'DepotActHooks()': 'the act opens its own print dialog; tests answer in its place',
    'CleaningFormHooks()': 'the cleaning dialogs ask with their own dialogs; tests answer in their place',
    'OrderBatchHooks().MayPay': 'empty allows paying; a section that may refuse fills it',
    'PersonFormHooks().PhoneList': 'the person card opens its own phone list dialog; tests answer it',
    'PersonFormHooks().AttachFile': "a scanned page does not join the record's files yet",
    'PersonFormHooks().PrintFMSNotice': 'the person card prints the notice itself; tests record it',
    'PersonFormHooks().ShiftHeld': 'the person card reads the keyboard itself; tests answer it',
    'PersonFormHooks().MakeScanner': 'the card makes the document reader, which needs its Windows '
                                     'server; tests give a stand-in',
    'SetImportAskProc()': 'the import wizard asks with its own dialogs; tests answer them',
    'SelfCheckLoginListHook()': 'the self-check page shows its own login list; tests record it',
    'ClientBirthdayIniFileHook()': "the birthday greetings read the account's own settings file; "
                                   'tests give another',
    'ClientBirthdayMachineListedHook()': "the birthday greetings ask the account's own list; "
                                         'tests answer it',
}


def read_graph(path):
    graph, kinds = {}, {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            head, _, deps = line.rstrip('\n').partition(': ')
            name, kind = head.rsplit(' ', 1)
            graph[name] = deps.split()
            kinds[name] = kind
    return graph, kinds


def lib(target):
    return target[len('tellomar_'):] if target.startswith('tellomar_') else None


def closure(graph, start):
    seen, todo = set(), list(graph.get(start, []))
    while todo:
        t = todo.pop()
        if t not in seen:
            seen.add(t)
            todo.extend(graph.get(t, []))
    return seen


def layering_errors(graph, kinds):
    errors = []
    for target, deps in sorted(graph.items()):
        name = lib(target)
        if name is None or not kinds[target].endswith('_LIBRARY'):
            continue
        if name not in ORDER:
            if any(lib(d) in ORDER for d in deps):
                errors.append(f'{target}: a library of ours the layer order does not know '
                              f'(ORDER in scripts/architecture.py)')
            continue
        for d in deps:
            dn = lib(d)
            if dn in ORDER and ORDER.index(dn) >= ORDER.index(name):
                errors.append(f'{target} links {d}, which is not below it')
        if name in CORE_ONLY:
            qt = sorted(d for d in closure(graph, target)
                        if d.startswith('Qt6::') and d != 'Qt6::Core')
            if qt:
                errors.append(f'{target} must link Qt Core only, but links {", ".join(qt)}')
    return errors


def library_picture(graph):
    libs = [n for n in ORDER if 'tellomar_' + n in graph]
    edges = {n: {lib(d) for d in graph['tellomar_' + n] if lib(d) in libs} for n in libs}
    # Each library links every one it uses; the picture keeps the arrows no
    # longer path already gives.
    def reach(n, skip):
        seen, todo = set(), [d for d in edges[n] if d != skip]
        while todo:
            t = todo.pop()
            if t not in seen:
                seen.add(t)
                todo.extend(edges[t])
        return seen
    lines = ['```mermaid', 'flowchart BT']
    for group, title in (('core', 'Qt Core only'), ('widgets', 'Qt Widgets')):
        lines.append(f'  subgraph {group} ["{title}"]')
        for n in libs:
            if (n in CORE_ONLY) == (group == 'core'):
                lines.append(f'    {n}')
        lines.append('  end')
    for n in libs:
        for d in sorted(edges[n], key=ORDER.index):
            if d not in reach(n, d):
                lines.append(f'  {n} --> {d}')
    lines.append('```')
    return '\n'.join(lines)


HOOK_ACCESSOR = re.compile(r'^[A-Za-z][\w:<>,*() ]*?&\s*(\w+Hooks?)\(\);', re.M)
HOOK_SETTER = re.compile(r'^void (Set\w+Proc)\(', re.M)


def source_files(folder):
    for dirpath, _, names in os.walk(os.path.join(ROOT, folder)):
        for n in sorted(names):
            if n.endswith(('.h', '.cpp')):
                yield os.path.relpath(os.path.join(dirpath, n), os.path.join(ROOT, folder))


def read_sources(folder):
    return {f: open(os.path.join(ROOT, folder, f), encoding='utf-8').read()
            for f in source_files(folder)}


@functools.lru_cache(maxsize=None)
def hooks_table():
    texts = read_sources('src')
    tests = read_sources('tests')
    hooks = []
    for f, text in texts.items():
        if f.endswith('.h'):
            for m in HOOK_ACCESSOR.finditer(text):
                hooks.append((m.group(1) + '()', f, 'accessor', m.group(1)))
            for m in HOOK_SETTER.finditer(text):
                hooks.append((m.group(1) + '()', f, 'setter', m.group(1)))
    unfilled = []
    rows = ['| hook | declared in | filled in |', '|---|---|---|']
    for title, header, kind, name in sorted(hooks, key=lambda h: (h[1], h[0])):
        own = {header}
        if kind == 'accessor':
            fill = re.compile(r'\b' + name + r'\(\)\s*(\.\s*\w+\s*)?=(?!=)|(?<!const )\b\w+\s*&\s*\w+\s*=\s*'
                              + name + r'\(\)(\.\w+)?\s*;')
        else:
            fill = re.compile(r'(?<!void )\b' + name + r'\(')
        fillers = sorted(f for f, text in texts.items()
                         if f not in own and name in text and fill.search(text))
        if not fillers:
            unfilled.append(title)
        elif kind == 'accessor':
            users = [f for f, text in texts.items() if f != header and name + '()' in text]
            unfilled += [f'{title}.{m}' for m in unfilled_members(texts, header, name, users)]
        if fillers:
            filled = ', '.join(f'`{f}`' for f in fillers)
        elif any(name in text and fill.search(text) for text in tests.values()):
            filled = 'tests only'
        else:
            filled = '—'
        rows.append(f'| `{title}` | `{header}` | {filled} |')
    return '\n'.join(rows), unfilled


def unfilled_members(texts, header, name, users):
    """The parts of a hooks struct that no file using its accessor assigns."""
    m = re.search(r'^([A-Za-z][\w:<>,*() ]*?)&\s*' + name + r'\(\);', texts[header], re.M)
    struct = re.search(r'struct ' + re.escape(m.group(1).strip()) + r'\s*\{(.*?)\n\};',
                       texts[header], re.S)
    if not struct:
        return []
    body = re.sub(r'//[^\n]*', '', struct.group(1))
    members = [mm for mm in re.findall(r'(\w+)(?:\s*=[^;]*)?;', body)
               if not re.search(r'\busing\s+' + mm + r'\b', body)]
    result = []
    for member in members:
        assign = re.compile(r'\.\s*' + member + r'\s*=(?!=)|(?<!const )auto\s*&\s*\w+\s*=\s*'
                            + name + r'\(\)\.' + member + r'\s*;')
        if not any(assign.search(texts[f]) for f in users):
            result.append(member)
    return result


def replace_block(text, name, content):
    begin = f'<!-- generated: {name} (scripts/architecture.py update) -->'
    end = f'<!-- end of generated: {name} -->'
    pattern = re.compile(re.escape(begin) + r'\n.*?' + re.escape(end), re.S)
    if not pattern.search(text):
        raise SystemExit(f'docs/architecture.md: no block "{begin}"')
    return pattern.sub(lambda m: begin + '\n' + content + '\n' + end, text)


def generated(text, graph):
    text = replace_block(text, 'libraries', library_picture(graph))
    return replace_block(text, 'hooks', hooks_table()[0])


def hook_errors():
    unfilled = set(hooks_table()[1])
    errors = [f'{h}: no program code fills this hook (fill it at start, or list it in '
              f'EMPTY_ON_PURPOSE in scripts/architecture.py with the reason)'
              for h in sorted(unfilled - set(EMPTY_ON_PURPOSE))]
    errors += [f'{h}: listed in EMPTY_ON_PURPOSE but filled or gone; take it off the list'
               for h in sorted(set(EMPTY_ON_PURPOSE) - unfilled)]
    return errors


# A class, struct, union or enum defined at namespace scope (its name, then
# what may follow it on the line that opens it: a base list or the body).
TYPE_HEAD = re.compile(r'^(?:template\s*<[^>]*>\s*)?(?:class|struct|union|enum(?:\s+class)?)\s+'
                       r'(?:alignas\([^)]*\)\s*)?([A-Za-z_]\w*)\s*(?:final\s*)?'
                       r'(?::(?!:)[^;]*|\{[^;]*)?$')


def type_errors():
    """Two types of one name in one namespace of the product: the linker keeps
    one copy of each inline member (an implicit destructor among them) for
    both, and the other's objects are then handled by the wrong layout. The
    sources write a namespace's types from the first column, so a line that
    opens a type there is one at namespace scope; types in an unnamed
    namespace are their file's own."""
    places = {}
    for f, text in read_sources('src').items():
        scopes = []
        for number, line in enumerate(text.split('\n'), 1):
            opened = re.match(r'^namespace\s*([\w:]*)\s*\{?\s*$', line)
            if opened:
                scopes.append(opened.group(1))
                continue
            if scopes and re.match(r'^\}\s*//\s*namespace\b', line):
                scopes.pop()
                continue
            head = TYPE_HEAD.match(line)
            if head and '' not in scopes:
                name = '::'.join(scopes + [head.group(1)])
                places.setdefault(name, {}).setdefault(f, number)
    return [f'{name} is defined in ' + ' and '.join(f'src/{f}:{n}' for f, n in sorted(files.items()))
            + ': each type needs a name of its own'
            for name, files in sorted(places.items()) if len(files) > 1]


# Paths the documents name in backticks: from the checkout's folders, or a
# unit named from src/ ("orders/form/unOrderFormHooks").
TOP = ('src/', 'tests/', 'bench/', 'fuzz/', 'scripts/', 'docs/', 'server/', 'include/',
       'cmake/', '.ci/')
SRC_FOLDERS = tuple(d + '/' for d in ORDER if os.path.isdir(os.path.join(ROOT, 'src', d)))


def path_errors():
    errors = []
    documents = ['README.md'] + sorted('docs/' + n for n in os.listdir(os.path.join(ROOT, 'docs'))
                                      if n.endswith('.md'))
    for doc in documents:
        text = open(os.path.join(ROOT, doc), encoding='utf-8').read()
        base = os.path.dirname(doc)
        for m in re.finditer(r'`([^`\s]+)`', text):
            token = m.group(1).rstrip('.,;:')
            if re.search(r'[<>*…$]|^\.\./|://', token):
                continue
            if token.startswith(TOP) or token in ('run.sh', 'test.sh', 'CMakeLists.txt'):
                candidates = [token]
            elif token.startswith(SRC_FOLDERS):
                candidates = ['src/' + token]
            else:
                continue
            path = candidates[0].split(':')[0].rstrip('/')
            options = [path, path + '.h', path + '.cpp']
            if not any(os.path.exists(os.path.join(ROOT, p)) for p in options):
                line = text.count('\n', 0, m.start()) + 1
                errors.append(f'{doc}:{line}: `{m.group(1)}` names no file or folder')
    return errors


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('action', choices=['check', 'update'])
    parser.add_argument('--graph', default=os.path.join(ROOT, 'build', 'tellomar-link-graph.txt'))
    args = parser.parse_args()
    graph, kinds = read_graph(args.graph)
    doc_path = os.path.join(ROOT, 'docs', 'architecture.md')
    text = open(doc_path, encoding='utf-8').read()
    new = generated(text, graph)
    if args.action == 'update':
        if new != text:
            with open(doc_path + '.tmp', 'w', encoding='utf-8') as f:
                f.write(new)
            os.replace(doc_path + '.tmp', doc_path)
        return 0
    errors = layering_errors(graph, kinds) + hook_errors() + path_errors() + type_errors()
    if new != text:
        errors.append('docs/architecture.md: the library picture or the hooks table is out of '
                      'date (scripts/architecture.py update writes them)')
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main())
