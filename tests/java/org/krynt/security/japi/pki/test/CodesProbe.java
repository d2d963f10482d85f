package org.krynt.security.japi.pki.test;

/** The library's own names and meanings of result codes, from the test-only native library. */
final class CodesProbe {
    static {
        System.loadLibrary("krynt_jni_probe");
    }

    private CodesProbe() {}

    /** KRYNT_ErrorName: the code's name, or null when the library has none. */
    static native String name(int code);

    /** KRYNT_ErrorMeaning: the code's one-line meaning, or null. */
    static native String meaning(int code);
}
