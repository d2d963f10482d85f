package org.krynt.security.japi.pki;

import java.util.ArrayList;
import java.util.List;

/** Extensions to place into a certificate, in order. Any class with the same two accessors may be passed instead. */
public final class KRYN_ExtensionList {
    private final List<KRYN_Extension> extensions = new ArrayList<>();

    public KRYN_ExtensionList(KRYN_Extension... extensions) {
        for (KRYN_Extension e : extensions) add(e);
    }

    public KRYN_ExtensionList add(KRYN_Extension extension) {
        extensions.add(extension);
        return this;
    }

    public int getNumberOfExtensions() { return extensions.size(); }

    public KRYN_Extension getExtension(int index) { return extensions.get(index); }
}
