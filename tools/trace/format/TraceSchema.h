#pragma once
// What each parameter of the eighteen functions is, built by the compiler
// from vornel_functions.h: its name, the tag its field carries in a call's
// record, whether the host passes it or the backend fills it, and its role.
// The reader checks a record against it, replay rebuilds arguments from it,
// and the text, JSON and comparisons name arguments by it. A parameter name
// the table gains without a role here stops the build.
#include <cstddef>
#include <cstdint>

#include "TraceFormat.h"
#include "vornel.h"

namespace trace {

enum class Role : uint8_t {
    Address,     // a BT_ADDR
    Value,       // a scalar taken as passed: a channel, a service class
    Capacity,    // how many records or bytes the array or buffer before it holds
    Count,       // how many the backend filled, took or sent
    Connection,  // a handle the backend chose
    Pin,         // a PIN: its length only
    Payload,     // bytes sent or received: their length and digest only
    Length,      // how many bytes the payload before it has, as passed
    Text,        // a number dialled
    File,        // a file pushed: its name and size only
    Record,      // one record the backend fills
    Records,     // an array of records the backend fills
    Callback,    // a discovery's callback
    Context,     // a discovery callback's context
};

enum class Direction : uint8_t { In, Out };

struct Parameter {
    const char* name;
    Role role;
    Direction direction;
    Tag tag;         // the field's tag when it holds a value
    bool pointer;    // may be recorded as Null
};

struct FunctionSchema {
    const char* name;
    const Parameter* parameters;
    size_t count;
};

namespace schema {

// A parameter's name, bound to its role by the identifier itself: the
// table's argument lists expand to these.
struct Named {
    const char* name;
    Role role;
};
inline constexpr Named device{"device", Role::Address};
inline constexpr Named pin{"pin", Role::Pin};
inline constexpr Named radio{"radio", Role::Record};
inline constexpr Named devices{"devices", Role::Records};
inline constexpr Named capacity{"capacity", Role::Capacity};
inline constexpr Named count{"count", Role::Count};
inline constexpr Named callback{"callback", Role::Callback};
inline constexpr Named context{"context", Role::Context};
inline constexpr Named info{"info", Role::Record};
inline constexpr Named services{"services", Role::Records};
inline constexpr Named uuid{"uuid", Role::Value};
inline constexpr Named service{"service", Role::Record};
inline constexpr Named channel{"channel", Role::Value};
inline constexpr Named connection{"connection", Role::Connection};
inline constexpr Named data{"data", Role::Payload};
inline constexpr Named length{"length", Role::Length};
inline constexpr Named sent{"sent", Role::Count};
inline constexpr Named buffer{"buffer", Role::Payload};
inline constexpr Named received{"received", Role::Count};
inline constexpr Named number{"number", Role::Text};
inline constexpr Named path{"path", Role::File};
inline constexpr Named bytesSent{"bytesSent", Role::Count};

// The C type's part: its tag, direction and whether it is a pointer.
template <typename T>
struct TypeFacts;
template <>
struct TypeFacts<BT_ADDR> {
    static constexpr Tag tag = Tag::Address;
    static constexpr Direction direction = Direction::In;
    static constexpr bool pointer = false;
};
template <>
struct TypeFacts<int> {
    static constexpr Tag tag = Tag::Int32;
    static constexpr Direction direction = Direction::In;
    static constexpr bool pointer = false;
};
template <>
struct TypeFacts<unsigned short> {
    static constexpr Tag tag = Tag::UInt16;
    static constexpr Direction direction = Direction::In;
    static constexpr bool pointer = false;
};
template <typename T, Tag value, Direction way>
struct PointerFacts {
    static constexpr Tag tag = value;
    static constexpr Direction direction = way;
    static constexpr bool pointer = true;
};
template <>
struct TypeFacts<int*> : PointerFacts<int*, Tag::Int32, Direction::Out> {};
template <>
struct TypeFacts<unsigned int*> : PointerFacts<unsigned int*, Tag::UInt32, Direction::Out> {};
template <>
struct TypeFacts<BT_RADIO_INFO*> : PointerFacts<BT_RADIO_INFO*, Tag::Radio, Direction::Out> {};
template <>
struct TypeFacts<BT_DEVICE_INFO*> : PointerFacts<BT_DEVICE_INFO*, Tag::Device, Direction::Out> {};
template <>
struct TypeFacts<BT_SERVICE_INFO*> : PointerFacts<BT_SERVICE_INFO*, Tag::Service, Direction::Out> {};
template <>
struct TypeFacts<const char*> : PointerFacts<const char*, Tag::Text, Direction::In> {};
template <>
struct TypeFacts<const wchar_t*> : PointerFacts<const wchar_t*, Tag::File, Direction::In> {};
template <>
struct TypeFacts<const void*> : PointerFacts<const void*, Tag::Payload, Direction::In> {};
template <>
struct TypeFacts<void*> : PointerFacts<void*, Tag::Pointer, Direction::Out> {};
template <>
struct TypeFacts<BT_DEVICE_CALLBACK> : PointerFacts<BT_DEVICE_CALLBACK, Tag::Pointer, Direction::In> {};

// Where the role says more than the type: a PIN is kept as its length, an
// array as its records, a receive buffer as the payload the backend filled.
constexpr Tag TagOf(Role role, Tag byType)
{
    switch (role) {
    case Role::Pin: return Tag::Secret;
    case Role::Records: return byType == Tag::Device ? Tag::Devices : Tag::Services;
    case Role::Payload: return Tag::Payload;
    default: return byType;
    }
}

// A context is the host's, passed through; every other non-const pointer
// is written by the backend.
constexpr Direction DirectionOf(Role role, Direction byType)
{
    return role == Role::Context ? Direction::In : byType;
}

template <typename Function>
struct Signature;
template <typename... A>
struct Signature<int(__cdecl*)(A...)> {
    template <typename... N>
    static constexpr auto Make(N... names)
    {
        static_assert(sizeof...(N) == sizeof...(A), "a name for every parameter");
        struct Parameters {
            Parameter at[sizeof...(A) ? sizeof...(A) : 1];
        };
        return Parameters{{Parameter{names.name, names.role, DirectionOf(names.role, TypeFacts<A>::direction),
                                     TagOf(names.role, TypeFacts<A>::tag), TypeFacts<A>::pointer}...}};
    }
};

#define VORNEL_FUNCTION(name, parameters, arguments, results) \
    inline constexpr auto name##_parameters = Signature<PFN_##name>::Make arguments;
#include "vornel_functions.h"
#undef VORNEL_FUNCTION

template <typename Function>
struct Arity;
template <typename... A>
struct Arity<int(__cdecl*)(A...)> {
    static constexpr size_t value = sizeof...(A);
};

inline constexpr FunctionSchema functions[] = {
#define VORNEL_FUNCTION(name, parameters, arguments, results) \
    {#name, name##_parameters.at, Arity<PFN_##name>::value},
#include "vornel_functions.h"
#undef VORNEL_FUNCTION
};

}  // namespace schema

inline constexpr size_t schemaFunctionCount = sizeof schema::functions / sizeof schema::functions[0];

// The function's schema; one with no parameters for a number outside the table.
inline const FunctionSchema& SchemaOf(uint16_t function)
{
    static constexpr FunctionSchema none = {"?", nullptr, 0};
    return function < schemaFunctionCount ? schema::functions[function] : none;
}

// The index of the first parameter of `function` with `role`, or -1.
inline int IndexOf(uint16_t function, Role role)
{
    const FunctionSchema& schema = SchemaOf(function);
    for (size_t i = 0; i < schema.count; ++i)
        if (schema.parameters[i].role == role)
            return int(i);
    return -1;
}

}  // namespace trace
