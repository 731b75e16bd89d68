// Which GL context is current, as a number that names one context for as
// long as it lives. The platform's handle alone is not enough: a context
// made after another was destroyed can get the same handle, and its object
// names (numbered from 1 again) then look like ours. Each context an
// instance lives in carries a mark of ours, a vertex array (never shared
// between contexts) with a token in its state, and a witness, a transform
// feedback object of ours (never shared either) with a buffer of ours bound. A handle
// whose mark and witness are both gone belongs to a new context and gets a
// new number. A host may delete one name it does not own (every vertex
// array it knows, say): a mark lost while the witness stands is made anew.
#pragma once

#include <cstdint>

namespace ffglex {

// 0 when no context is current.
using ContextId = uint64_t;

// The current context's number. The mark is checked on the first use after
// CheckContextOnNextUse (once per host call); other uses only compare the
// handle. Contexts without a mark are told apart by their handle alone.
ContextId CurrentContextId();

// Called at the start of every host call that comes with a context: the
// next CurrentContextId checks the mark again.
void CheckContextOnNextUse();

// An instance set up in the current context marks it (if not yet marked)
// and holds the mark; the last holder to let go deletes the mark, only
// with its context current (elsewhere it goes with its context).
void HoldContextMark();
void DropContextMark(ContextId id);

// Where the handle comes from: the platform's current context unless a
// test reports another. Null restores the platform's.
using ContextHandleSource = void* (*)();
void SetContextHandleSource(ContextHandleSource source);

// Where the tokens come from: random unless a test supplies raw values
// (any 32 bits; the token keeps 31 of them). Null restores the random.
using ContextTokenSource = uint32_t (*)();
void SetContextTokenSource(ContextTokenSource source);

}  // namespace ffglex
