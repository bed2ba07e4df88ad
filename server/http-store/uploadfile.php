<?php
// Stores the posted part "uploadFile" as "file" in the current folder,
// replacing a file of that name; with "sha1" only when the received bytes
// have that digest.
require __DIR__ . '/common.php';
$folder = current_folder();
$target = entry_arg($folder, 'file');
$received = uploaded_file();
$digest = query_text('sha1');
if ($digest !== '' && !hash_equals(strtolower($digest), (string)sha1_file($received))) {
    fail('Digest mismatch');
}
if (is_dir($target) || !@move_uploaded_file($received, $target)) {
    fail('Cannot store the file');
}
reply(['1']);
