package org.krynt.security.japi.pki.test;

import java.util.ArrayList;
import java.util.List;

/** A small pass/fail recorder for the binding's test programs. */
final class Check {
    private final List<String> failures = new ArrayList<>();
    private int passed;

    void that(boolean ok, String what) {
        if (ok) {
            passed++;
        } else {
            failures.add(what);
            System.out.println("FAIL: " + what);
        }
    }

    void equal(long expected, long actual, String what) {
        that(expected == actual, what + ": expected " + expected + ", got " + actual);
    }

    void equal(Object expected, Object actual, String what) {
        that(expected == null ? actual == null : expected.equals(actual),
                what + ": expected " + expected + ", got " + actual);
    }

    /** Prints the summary; the exit status is 0 only when nothing failed. */
    int finish(String suite) {
        System.out.println(suite + ": " + passed + " checks passed, " + failures.size() + " failed");
        return failures.isEmpty() ? 0 : 1;
    }
}
