// The persistence slice's field, apart from its actions: the reset builds on every slice's initial
// values, and those include this one.
import type { PersistenceFields } from "../types";

export function persistenceInitial(): PersistenceFields {
  return { persistedLoaded: false };
}
