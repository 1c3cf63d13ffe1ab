#!/usr/bin/env python3
"""The Linux bunzip2 over the table of bzip2 files that make_fixtures.py
writes, on 1, 2 and 8 threads: each run gives exactly what `bzip2 -dc` gives,
or, where bzip2 -dc fails, fails too, with exit code 1, the one line of the
one-thread run, and only text that bzip2 -dc also wrote. On the two largest
files the filter stays within 64 MB of memory on 8 threads.

    bunzip2_table_test.py BUNZIP2 FILTER-DATA-DIRECTORY [--sanitized]

--sanitized: BUNZIP2 is built with AddressSanitizer, whose shadow memory,
guard zones and quarantine of freed blocks (which keeps the decoders' tables
and text chunks from going back to the system) make its resident set say
nothing about the shipped program's; the memory rows are then left out."""
import os
import subprocess
import sys
import time

THREADS = (1, 2, 8)
MEMORY_LIMIT_KB = 64 * 1024


def run(program, path, threads):
    """Output, standard error and exit code."""
    environment = dict(os.environ, VEXAL1_BUNZIP2_THREADS=str(threads))
    with open(path, 'rb') as source:
        child = subprocess.Popen([program], stdin=source, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 env=environment)
        output, errors = child.communicate(timeout=120)
    return output, errors.decode(errors='replace'), child.returncode


def peak_kb(program, path, threads):
    """Exit code and peak resident set in KB: the high-water mark of the
    child's own memory, read from /proc while it runs (the rusage of a child
    can carry over the peak of the process that forked it)."""
    environment = dict(os.environ, VEXAL1_BUNZIP2_THREADS=str(threads))
    peak = 0
    with open(path, 'rb') as source, open(os.devnull, 'wb') as sink:
        child = subprocess.Popen([program], stdin=source, stdout=sink, env=environment)
        while child.poll() is None:
            try:
                with open('/proc/%d/status' % child.pid) as status:
                    for line in status:
                        if line.startswith('VmHWM:'):
                            peak = max(peak, int(line.split()[1]))
            except OSError:
                pass
            time.sleep(0.002)
    return child.returncode, peak


def main():
    program, data = sys.argv[1], sys.argv[2]
    sanitized = sys.argv[3:] == ['--sanitized']
    with open(os.path.join(data, 'bunzip2-cases.txt')) as listing:
        names = listing.read().split()
    failures = []

    def check(condition, row, what):
        if not condition:
            failures.append('%s: %s' % (row, what))

    for name in names:
        path = os.path.join(data, name + '.bz2')
        with open(os.path.join(data, name + '.out'), 'rb') as expected_file:
            expected = expected_file.read()
        with open(os.path.join(data, name + '.status')) as status_file:
            bzip2_status = int(status_file.read())
        one_thread_errors = None
        for threads in THREADS:
            row = '%s, %d thread%s' % (name, threads, '' if threads == 1 else 's')
            output, errors, code = run(program, path, threads)
            if bzip2_status == 0:
                check(code == 0, row, 'exit code %d, standard error %r' % (code, errors))
                check(errors == '', row, 'standard error %r' % errors)
                check(output == expected, row, '%d bytes of output, bzip2 -dc gives %d' % (len(output), len(expected)))
                continue
            check(code == 1, row, 'exit code %d where bzip2 -dc fails' % code)
            check(errors.startswith('bunzip2: ') and errors.count('\n') == 1 and errors.endswith('\n'), row,
                  'standard error %r' % errors)
            if one_thread_errors is None:
                one_thread_errors = errors
            check(errors == one_thread_errors, row, 'message %r, on one thread %r' % (errors, one_thread_errors))
            shorter = min(len(output), len(expected))
            check(output[:shorter] == expected[:shorter], row, 'output differs from what bzip2 -dc wrote')

    memory_rows = () if sanitized else ('many-blocks-9', 'many-blocks-1')
    for name in memory_rows:
        code, peak = peak_kb(program, os.path.join(data, name + '.bz2'), 8)
        check(code == 0 and 0 < peak <= MEMORY_LIMIT_KB, name + ', memory on 8 threads',
              'exit code %d, peak resident set %d KB' % (code, peak))
    if sanitized:
        print('memory rows left out: the filter is built with AddressSanitizer')

    for failure in failures:
        print('FAILED', failure)
    print('%d rows of %d files, %d failures' % (len(names) * len(THREADS), len(names), len(failures)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
