-- The demo's rows over schema.sql: three meetings (matching
-- examples/transcripts), two folders and two dictations. scripts/demo loads
-- both: cat schema.sql demo-rows.sql | sqlite3 <support-dir>/ostrel.db

INSERT INTO meeting_folders (name, sort_order) VALUES ('Product', 0), ('People', 1);

INSERT INTO meetings (title, calendar_event_id, start_time, end_time, duration_seconds, raw_transcript,
                      formatted_notes, mic_audio_path, system_audio_path, word_count, folder_id)
VALUES
    ('Weekly Product Sync', 'cal-2026-11-02-sync', '2026-11-02T16:00:00Z', '2026-11-02T16:42:00Z', 2520,
     'Hannah Cole: Let''s go through the launch checklist.
Marcus Lee: Import is done, the empty state tested well.',
     '## Summary
Launch checklist reviewed; import ships behind a flag.

## Action items
- Marcus: write the release note', NULL, NULL, 19, 1),
    ('Pricing Decision: Pro and Team Plans', 'cal-2026-11-10-pricing', '2026-11-10T19:00:00Z',
     '2026-11-10T19:47:00Z', 2820,
     'Hannah Cole: I want to leave this meeting with a decision on Pro pricing.
Dana Whitfield: Pro is $19 per seat per month, Team is $39.',
     '## Raw transcript
Hannah Cole: I want to leave this meeting with a decision on Pro pricing.',
     '/Users/demo/Library/Application Support/Ostrel/audio/pricing-mic.m4a',
     '/Users/demo/Library/Application Support/Ostrel/audio/pricing-system.m4a', 26, 1),
    ('1:1 with Priya', NULL, '2026-11-17T10:30:00Z', '2026-11-17T11:00:00Z', 1800,
     'Priya Raman: I''d like to own the onboarding research next quarter.',
     '', NULL, NULL, 10, 2);

INSERT INTO dictations (timestamp, duration_seconds, raw_text, app_context, word_count, started_at, ended_at)
VALUES
    ('2026-11-18T08:12:09Z', 6.5, 'Remind the team that the pricing page goes live on Monday.', 'com.apple.mail',
     11, '2026-11-18T08:12:02Z', '2026-11-18T08:12:09Z'),
    ('2026-11-18T14:40:31Z', 4.0, 'Follow up with Priya about the research plan.', 'com.tinyspeck.slackmacgap',
     8, '2026-11-18T14:40:27Z', '2026-11-18T14:40:31Z');
