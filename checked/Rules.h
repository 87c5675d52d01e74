/*
 * Lists every rule once as an X-macro: each expansion of CHECKED_RULES with its own RULE
 * definition derives one view of the same rows. Rule takes the identifiers in row order and
 * ruleCount adds one per row. Report.cpp builds its name table from the same expansion, so
 * enumerator, array index and report name stay in step as long as rows change only here.
 */
#pragma once

// What the checked build watches for, each with the name its reports carry.
#define CHECKED_RULES(RULE)                                     \
    /* the host's rules */                                      \
    RULE(CallBeforeInit, "call-before-init")                    \
    RULE(CallDuringProbe, "call-during-probe")                  \
    RULE(InitExitAlongside, "init-exit-alongside-call")         \
    RULE(UnbalancedExit, "unbalanced-exit")                     \
    RULE(CallAfterExit, "call-after-last-exit")                 \
    RULE(UsersAtUnload, "users-left-at-unload")                 \
    RULE(UnloadDuringCall, "unload-during-call")                \
    RULE(ReEntry, "re-entry")                                   \
    RULE(ExitInCallback, "exit-in-callback")                    \
    RULE(CallbackConvention, "callback-convention")             \
    /* arguments */                                             \
    RULE(NullPointer, "null-pointer")                           \
    RULE(NegativeSize, "negative-size")                         \
    RULE(NullArray, "null-array")                               \
    RULE(PinLength, "pin-length")                               \
    RULE(DialString, "dial-string")                             \
    RULE(Address, "address")                                    \
    RULE(ServiceClass, "service-class")                         \
    RULE(Channel, "channel")                                    \
    RULE(ConnectionHandle, "connection-handle")                 \
    /* the backend's answers */                                 \
    RULE(UnlistedResult, "unlisted-result")                     \
    RULE(CountOverCapacity, "count-over-capacity")              \
    RULE(PastCapacity, "past-capacity")                         \
    RULE(UnterminatedName, "unterminated-name")                 \
    RULE(CallbackAfterCancel, "callback-after-cancel")          \
    RULE(FinalCallback, "final-callback")

// Values equal row positions, from CallBeforeInit at 0 to FinalCallback at 24, so a Rule cast to
// int indexes per-rule arrays directly.
enum class Rule : int {
#define RULE(id, name) id,
    CHECKED_RULES(RULE)
#undef RULE
};

// Expands to 0 followed by one +1 per row, which makes 25, a constant that can bound an array.
inline constexpr int ruleCount = 0
#define RULE(id, name) +1
    CHECKED_RULES(RULE)
#undef RULE
    ;
