// A header of the outside project's own under a name the orv package also ships: the
// package's headers must never reach this one.
#pragma once
#error                                                                                             \
    "the outside project's own generic/protocol/protocol.h was included in place of the orv package's"
