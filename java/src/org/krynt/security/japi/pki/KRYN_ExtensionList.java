package org.krynt.security.japi.pki;

import java.util.ArrayList;
import java.util.List;

/** Extensions to place into a certificate, in order. Any class with the same two accessors may be passed instead. */
public final class KRYN_ExtensionList {
    private final List<KRYN_Extension> extensions = new ArrayList<>();

    /**
     * A list of the given extensions.
     *
     * @param extensions the extensions, in certificate order
     */
    public KRYN_ExtensionList(KRYN_Extension... extensions) {
        for (KRYN_Extension e : extensions) add(e);
    }

    /**
     * Appends an extension.
     *
     * @param extension the extension
     * @return this list
     */
    public KRYN_ExtensionList add(KRYN_Extension extension) {
        extensions.add(extension);
        return this;
    }

    /**
     * The number of extensions.
     *
     * @return the number of extensions added
     */
    public int getNumberOfExtensions() { return extensions.size(); }

    /**
     * One extension.
     *
     * @param index its position, from 0
     * @return the extension
     */
    public KRYN_Extension getExtension(int index) { return extensions.get(index); }
}
