-- The quotas under concurrent inserts: each insert counted the account's rows without seeing the
-- ones other transactions were adding at the same moment, so 40 inserts at once could pass a
-- limit of 50 from 45. Each count now waits on a lock of its own account and kind, held to the
-- end of the transaction: the next insert counts only once the one before it has committed or
-- rolled back (in read committed each statement sees what committed before it began). Other
-- accounts never wait.

create or replace function public.enforce_playlists_quota() returns trigger language plpgsql as $$
declare lim integer := public.account_limit('playlists');
begin
  perform pg_advisory_xact_lock(hashtext('user_playlists'), hashtext(new.user_id::text));
  if exists (select 1 from public.user_playlists p where p.user_id = new.user_id and p.id = new.id) then
    return new;
  end if;
  if (select count(*) from public.user_playlists p where p.user_id = new.user_id) >= lim then
    raise exception 'playlists quota reached (% max)', lim using errcode = 'P0001';
  end if;
  return new;
end $$;

create or replace function public.enforce_scenes_quota() returns trigger language plpgsql as $$
declare lim integer := public.account_limit('scenes');
begin
  perform pg_advisory_xact_lock(hashtext('scene_setups'), hashtext(new.user_id::text));
  if (select count(*) from public.scene_setups s where s.user_id = new.user_id) >= lim then
    raise exception 'scene setups quota reached (% max)', lim using errcode = 'P0001';
  end if;
  return new;
end $$;
