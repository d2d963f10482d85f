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

    /**
     * A list with flags 0.
     *
     * @param names the names, in output order
     */
    public KRYN_AltNameList(KRYN_AltName... names) {
        this(0, names);
    }

    /**
     * A list with the caller's flags.
     *
     * @param flags the list's flags, carried to the encoder
     * @param names the names, in output order
     */
    public KRYN_AltNameList(int flags, KRYN_AltName... names) {
        this.flags = flags;
        for (KRYN_AltName n : names) add(n);
    }

    /**
     * Appends a name.
     *
     * @param name the name
     * @return this list
     */
    public KRYN_AltNameList add(KRYN_AltName name) {
        names.add(name);
        return this;
    }

    /**
     * The list's flags.
     *
     * @return the flags given to the constructor
     */
    public int getFlags() { return flags; }

    /**
     * The number of names.
     *
     * @return the number of names added
     */
    public int getNumberOfNames() { return names.size(); }

    /**
     * One name.
     *
     * @param index its position, from 0
     * @return the name
     */
    public KRYN_AltName getAltName(int index) { return names.get(index); }
}
