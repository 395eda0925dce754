"""Waiting with a deadline, for end-to-end tests.

A test waits for the condition it needs (a window mapped, a line logged, a
file written), never for a guessed time: `poll` and `wait_until` for a
condition, `steady` for a picture or a value that has stopped changing.
Only an absence ("nothing happens") cannot be waited for: `quiet_for` is the
one place that spends a fixed time, and only where nothing gives a positive
barrier."""

import time


def poll(predicate, timeout=10.0, step=0.1):
    """Calls predicate() until it gives a true value or timeout seconds have
    passed; returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)


def wait_until(predicate, what, timeout=10.0, step=0.1):
    """Like poll, but a timeout is a failure naming what was waited for."""
    value = poll(predicate, timeout, step)
    if not value:
        raise AssertionError("waited %.0f s for %s" % (timeout, what))
    return value


def steady(fetch, timeout=10.0, step=0.05, accept=None):
    """Fetches until two fetches in a row give the same value (which accept,
    when given, takes); returns that value, or the last one after timeout
    seconds. For what a program shows after it has handled an event, where
    nothing but the picture itself tells that it has been drawn."""
    deadline = time.monotonic() + timeout
    previous = fetch()
    while True:
        time.sleep(step)
        current = fetch()
        if current == previous and (accept is None or accept(current)):
            return current
        if time.monotonic() > deadline:
            return current
        previous = current


def quiet_for(seconds, still=None, step=0.1):
    """Spends `seconds` watching for something that must not happen.

    An absence has no event to wait for: a program that would (wrongly) take
    the focus, show a window or start the screen saver does so at a moment
    nobody can observe in advance, and no reply from it marks the point after
    which it no longer will. So this waits the given time, which must be longer
    than such a reaction takes. still(), when given, is looked at all along; the
    wait ends early, returning False, as soon as it gives a false value.
    Returns True when the time passed quietly. Use it only where the harness
    has no positive barrier (LanTestCase.sync for what reaches a program over
    the network)."""
    deadline = time.monotonic() + seconds
    while True:
        if still is not None and not still():
            return False
        if time.monotonic() >= deadline:
            return True
        time.sleep(min(step, max(0.0, deadline - time.monotonic())))
