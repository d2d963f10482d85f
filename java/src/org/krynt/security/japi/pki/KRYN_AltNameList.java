package org.krynt.security.japi.pki;

import java.util.ArrayList;
import java.util.List;

/**
 * The alternative names of one extension, in output order, with the caller's
 * flags. A name of length 0 ends the conversion with an empty list. Any class
 * with the same three accessors may be passed instead.
 */
public final class KRYN_AltNameList {
    private final int flags;
    private final List<KRYN_AltName> names = new ArrayList<>();

    public KRYN_AltNameList(KRYN_AltName... names) {
        this(0, names);
    }

    public KRYN_AltNameList(int flags, KRYN_AltName... names) {
        this.flags = flags;
        for (KRYN_AltName n : names) add(n);
    }

    public KRYN_AltNameList add(KRYN_AltName name) {
        names.add(name);
        return this;
    }

    public int getFlags() { return flags; }

    public int getNumberOfNames() { return names.size(); }

    public KRYN_AltName getAltName(int index) { return names.get(index); }
}
