package org.krynt.security.japi.pki;

/**
 * Loads {@code libkrynt.so.3} once per class loader. The library is found the
 * usual way: {@code java.library.path} (the build tree in the tests, the
 * installed library directory otherwise). The system property
 * {@code krynt.library} may name the file directly.
 */
final class NativeLibrary {
    private static boolean loaded;

    private NativeLibrary() {}

    static synchronized void load() {
        if (loaded) {
            return;
        }
        String explicit = System.getProperty("krynt.library");
        if (explicit != null && !explicit.isEmpty()) {
            System.load(explicit);
        } else {
            System.loadLibrary("krynt");
        }
        loaded = true;
    }
}
