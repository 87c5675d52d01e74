// What the project's assembly sources share.

#define GLUE(prefix, name) prefix##name
#define PREFIXED(prefix, name) GLUE(prefix, name)
#define SYMBOL(name) PREFIXED(__USER_LABEL_PREFIX__, name)  // C's name as the linker sees it

// Marks the object as built for Control Flow Guard: it lists its guard
// targets itself (.gfids), as compiled ones do, even where it has none, so
// the linker does not take every function in it for an address-taken one.
.macro GUARD_AWARE
    .def  @feat.00
    .scl  3
    .type 0
    .endef
    .globl @feat.00
    .set  @feat.00, 0x800
.endm
