// The persistence slice's field, apart from its actions: the reset builds on every slice's initial
// values, and those include this one.
export interface PersistenceFields {
  persistedLoaded: boolean;
}

export function persistenceInitial(): PersistenceFields {
  return { persistedLoaded: false };
}
