-- An account's song or playlist row is never replaced by an older copy of the item: two computers
-- of one account push their edits in whatever order the network delivers them, and the copy
-- changed last (the item's own "updatedAt", ms) is the one to keep. The older upsert succeeds and
-- changes nothing; the computer that sent it reads the newer copy at its next pass.
create function public.keep_newer_item() returns trigger language plpgsql as $$
declare
  was numeric := case when jsonb_typeof(old.data -> 'updatedAt') = 'number'
                      then (old.data ->> 'updatedAt')::numeric else 0 end;
  now_is numeric := case when jsonb_typeof(new.data -> 'updatedAt') = 'number'
                         then (new.data ->> 'updatedAt')::numeric else 0 end;
begin
  if now_is < was then
    return null;
  end if;
  return new;
end $$;
create trigger user_songs_keep_newer before update on public.user_songs
  for each row execute function public.keep_newer_item();
create trigger user_playlists_keep_newer before update on public.user_playlists
  for each row execute function public.keep_newer_item();
