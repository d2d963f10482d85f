package org.krynt.security.japi.pki.test;

/**
 * The binding's converters run on Java objects by a test-only native library;
 * each method returns the converter's code and describes in {@code out[0]}
 * the native structure it built (also after a failure, what was built so far).
 */
final class ConverterProbe {
    static {
        System.loadLibrary("krynt_jni_probe");
    }

    private ConverterProbe() {}

    static native int chain(Object chain, Object[] out);

    static native int altNames(Object list, Object[] out);

    static native int extensions(Object list, Object[] out);

    /** Converts the list and encodes it as a SubjectAltName Extension into {@code out[0]}. */
    static native int encodeAltNames(Object list, int flags, Object[] out);

    /** The chain limit of the probe's own copy of the engine; 0 restores the default. */
    static native int setMaxChainLength(int certificates);
}
